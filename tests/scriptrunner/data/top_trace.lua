-- Top-level code runs before the runner registers Trace.
Trace(0, 0, "too early")

function ReadItems_Start(runner, model, version)
  return 1
end
