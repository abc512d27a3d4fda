-- Grouped-read and I/O decoding fixture.
function ReadIOs_Start(runner, list, model, flag, params)
  if params then
    -- the script rewrites the parameter list: count 2, the model name's length, the list size
    params[1] = 2
    params[2] = #model
    params[3] = #list
  end
  return 40 + #list
end

function ReadIOs_Next(runner, index, flag, params, ioparams)
  return { _IOIndex = index + 1, _Addr = 1000 + index, _Size = 2, _Mode = flag * 10 + #params,
           _IOData = true,
           _IOIdx = { 2, { _Index = 0, _Size = 2, _Offset = 0 }, { _Index = 1, _Size = 2, _Offset = 2 } } }
end

-- Swaps the bytes of every register and decodes each register as one value.
function ReadIOs_RxBuff(runner, bytes)
  local swapped, values = {}, {}
  for i = 1, #bytes - 1, 2 do
    swapped[i], swapped[i + 1] = bytes[i + 1], bytes[i]
  end
  for r = 1, #bytes / 2 do
    values[r] = { io_idx = r - 1, comm_ok = 1, value = swapped[2 * r - 1] * 256 + swapped[2 * r],
                  decimal = 1, msg = "reg" .. r, unit = "V" }
  end
  return { { _num = #swapped + 1, _RxBuff = swapped, _ParamChanged = true, _Params = { 1, 99 },
             _IONum = #values + 1, _IOData = values } }
end

function ReadIOs_Ok(runner, length, bytes)
  return { { _num = 1, _param = { 2, length, bytes[1] } } }
end

-- One value per answer byte; the byte table starts at key 0.
function ReadIODataProcess(text, bytes)
  local result, n = { 0 }, 0
  while bytes[n] ~= nil do
    result[n + 2] = { comm_ok = 1, value = bytes[n] + 0.5, decimal = n, msg = text .. n, unit = "mA" }
    n = n + 1
  end
  result[1] = n
  return result
end
