-- Script of the unit tests: two groups over the I/Os at registers 10, 11, 12 (two registers)
-- and 40; the second group is read in two requests, its first part only to be skipped.
local step = 0

function ReadIOs_Start(runner, list, model, flag, params)
  if params then
    params[1] = 0 -- no parameters of its own
  end
  return 2
end

function ReadIOs_Next(runner, index, flag, params, ioparams)
  step = index
  if index == 0 then
    return { _IOIndex = 1, _Addr = 10, _Size = 4, _Mode = 3, _IOData = true,
             _IOIdx = { 3, { _Index = 0, _Size = 2, _Offset = 0 }, { _Index = 1, _Size = 2, _Offset = 1 },
                        { _Index = 2, _Size = 4, _Offset = 2 } } }
  elseif index == 1 then
    return { _IOIndex = 2, _Addr = 39, _Size = 1, _Mode = 3, _IOData = false, _IOIdx = { 0 } }
  end
  -- the last two places lie outside the answer and outside the I/O list
  return { _IOIndex = 0, _Addr = 40, _Size = 1, _Mode = 3, _IOData = true,
           _IOIdx = { 3, { _Index = 3, _Size = 2, _Offset = 0 }, { _Index = 1, _Size = 2, _Offset = 5 },
                      { _Index = 9, _Size = 2, _Offset = 0 } } }
end

-- Values of its own for the first group and the last request; the step of ReadIOs_Next is known
-- here, so both run in one script state.
function ReadIOs_RxBuff(runner, bytes)
  local values = {}
  if step == 0 then
    values[1] = { io_idx = 0, comm_ok = 1, value = (bytes[1] * 256 + bytes[2]) / 10, decimal = 1, unit = "%C%" }
    values[2] = { io_idx = 1, comm_ok = 0, value = 0, decimal = 0, msg = "no signal", unit = "%!%" }
  elseif step == 2 then
    values[1] = { io_idx = 3, comm_ok = 1, value = (bytes[1] * 256 + bytes[2]) * 2, decimal = 0, unit = "V" }
  end
  return { { _num = 1, _RxBuff = {}, _ParamChanged = false, _IONum = #values + 1, _IOData = values } }
end

function ReadIOs_Ok(runner, length, bytes)
  return { { _num = 1, _param = { 0 } } }
end

-- A block from register 10: one value per I/O, in the unit's I/O order.
function ReadIODataProcess(text, bytes)
  local result = { 4 }
  for i, offset in ipairs({ 0, 1, 2, 30 }) do
    local word = bytes[2 * offset] * 256 + bytes[2 * offset + 1]
    result[i + 1] = { comm_ok = 1, value = word / 10, decimal = 1, msg = text, unit = "%F%" }
  end
  return result
end
