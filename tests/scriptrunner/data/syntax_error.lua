-- Does not compile: a default argument is no Lua.
function ReadItems_Start(runner, model, version)
  return 1
end

function ReadItems_Next(runner, step = 0)
end
