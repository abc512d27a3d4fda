-- Calls a runner method with '.' in place of ':'.
function ReadItems_Start(runner, model, version)
  return 1
end

function ReadItems_Next(runner, step, retry, params)
  runner.CallReadItemsNext(step, 3, 0, 1)
end
