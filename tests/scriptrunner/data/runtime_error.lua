-- Step 0 goes well; decoding the answer of step 1 raises an error two calls deep.
function _ALERT(text)
  Trace(0, 3, "ALERT " .. text)
end

function ReadItems_Start(runner, model, version)
  return 2
end

function ReadItems_Next(runner, step, retry, params)
  CurrentStep = step
  runner:CallReadItemsNext(step, 3, step, 1)
end

local function decode_word(bytes, at)
  if bytes[at + 1] == nil then
    error("decoder ran out of bytes")
  end
  return bytes[at] * 256 + bytes[at + 1]
end

function ReadItems_Ok(runner, length, bytes)
  decode_word(bytes, CurrentStep * 4 + 1)
  return { { _num = 2, _end = false, _step = CurrentStep + 1 },
           { _bit = false, _index = 1, _offset = 0, _size = 2 } }
end
