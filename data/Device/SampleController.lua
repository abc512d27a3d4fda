-- Sample temperature controller: the parameter block is read in two steps and the
-- input values of a grouped read are scaled by one decimal.

local steps = {
  { fn = 3, addr = 100, qty = 3 },
  { fn = 3, addr = 110, qty = 2 },
}

function ReadItems_Start(runner, model, swver)
  return #steps
end

function ReadItems_Next(runner, step, flag, params)
  local s = steps[step + 1]
  if s == nil then
    runner:CallReadItemsFail()
    return
  end
  runner:CallReadItemsNext(step, s.fn, s.addr, s.qty)
end

function ReadItems_Ok(runner, len, data)
  local r = { { _num = 2, _end = false, _step = 1, _param = { 0 } } }
  r[2] = { _bit = false, _index = 5, _offset = 0, _size = 2 }
  return r
end

function ReadItems_Fail(runner)
end

function ReadIODataProcess(text, data)
  local raw = data[0] * 256 + data[1]
  if raw >= 32768 then raw = raw - 65536 end
  return { 1, { comm_ok = 1, msg = "", value = raw / 10, decimal = 1, unit = "degC" } }
end

-- Write sequence: the two alarm limits are written in one step of two registers.
local writes = {
  { Param = { 3, 4 }, ParamData = { 250, 10 } },
}

function WriteItems_Start(runner, model, swver)
  return #writes
end

function WriteItems_Next(runner, step, flag, params)
  runner:CallWriteItemsNext(step, step + 1, 16, 110)
end

function WriteItems_Ok(runner, len, data)
  return { { _num = 1, _end = true, _step = 1, _param = { 0 } } }
end

function WriteItems_Fail(runner)
  runner:CallWriteItemsFail()
end

function return_tblWriteItems()
  return writes
end

function return_tblWriteSizeInfo()
  return { { _Size = 2, _IndexNum = 2, _DataNum = 2, _ParamIndex = 0 } }
end
