-- Write-items fixture: entry 1 writes three parameters with two data words, entry 2 one
-- parameter without data. The address of each request tells the test how many parameters
-- the step was given.
local sizes = {
  { _Size = 2, _IndexNum = 3, _DataNum = 2, _ParamIndex = 10 },
  { _Size = 1, _IndexNum = 1, _DataNum = 0, _ParamIndex = 0 },
}

function WriteItems_Start(runner, model, version)
  return 2
end

function return_tblWriteItems()
  return { { Param = { 1, 2, 3 }, ParamData = { 100, 200 } },
           { Param = { 4 }, ParamData = {} } }
end

function return_tblWriteSizeInfo()
  return { sizes[CurrentEntry] }
end

function WriteItems_Next(runner, step, flag, params)
  CurrentEntry = step + 1
  runner:CallWriteItemsNext(step, CurrentEntry, 16, 300 + #params)
end

function WriteItems_Ok(runner, zero, empty)
  return { { _num = 1, _end = (CurrentEntry == 2), _step = CurrentEntry, _param = { 1, 42 } } }
end

function WriteItems_Fail(runner)
  Trace(0, 0, "WriteItems_Fail ran")
end
