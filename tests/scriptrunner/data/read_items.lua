-- Read-items fixture. Step 0 reads two registers as two 2-byte items, step 1 reads bit items,
-- step 2 ends at once, step 3 answers without items. The quantity of each request tells the
-- test what the script was given.
function ReadItems_Start(runner, model, version)
  Trace(0, 1, "start " .. model .. " " .. version)
  return 3
end

function ReadItems_Next(runner, step, retry, params)
  CurrentStep = step
  if step == 0 then
    runner:CallReadItemsNext(step, 3, 100 + retry, #params)
  elseif step == 1 then
    runner:CallReadItemsNext(step, 1, 200, params[1] or -1)
  elseif step == 2 then
    runner:CallReadItemsOk(step, 2)
  else
    runner:CallReadItemsNext(step, 4, 300, 1)
  end
end

function ReadItems_Ok(runner, length, bytes)
  if CurrentStep == 0 then
    return { { _num = 3, _end = false, _step = 1, _param = { 2, 7, 8 } },
             { _bit = false, _index = 10, _offset = 0, _size = 2 },
             { _bit = false, _index = 11, _offset = 2, _size = 2 } }
  elseif CurrentStep == 1 then
    return { { _num = 3, _end = 1, _step = 9, _param = { 1, length } },
             { _bit = true, _index = 20, _offset = 0 },
             { _bit = true, _index = 21, _offset = 13 } }
  end
  return { { _num = 1, _end = false, _step = 4 } }
end

function ReadItems_Fail(runner)
  runner:CallReadItemsFail()
end
