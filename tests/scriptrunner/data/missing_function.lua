-- Asks for a request but has no ReadItems_Ok to decode its answer.
function ReadItems_Start(runner, model, version)
  return 1
end

function ReadItems_Next(runner, step, retry, params)
  runner:CallReadItemsNext(step, 3, 0, 1)
end
