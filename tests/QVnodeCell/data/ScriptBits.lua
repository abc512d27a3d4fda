-- Script of the unit tests that reads coils and discrete inputs: coils 0 to 11 for the I/Os at
-- offsets 0, 9 and 12 (past the bits read), discrete inputs 3 to 14 for those at 0, 5 and 10.
function ReadIOs_Start(runner, list, model, flag, params)
  if params then
    params[1] = 0 -- no parameters of its own
  end
  return 2
end

function ReadIOs_Next(runner, index, flag, params, ioparams)
  if index == 0 then
    return { _IOIndex = 1, _Addr = 0, _Size = 12, _Mode = 1, _IOData = true,
             _IOIdx = { 3, { _Index = 0, _Size = 1, _Offset = 0 }, { _Index = 1, _Size = 1, _Offset = 9 },
                        { _Index = 2, _Size = 1, _Offset = 12 } } }
  end
  return { _IOIndex = 0, _Addr = 3, _Size = 12, _Mode = 2, _IOData = true,
           _IOIdx = { 3, { _Index = 3, _Size = 1, _Offset = 0 }, { _Index = 4, _Size = 1, _Offset = 5 },
                      { _Index = 5, _Size = 1, _Offset = 10 } } }
end

function ReadIOs_Ok(runner, length, bytes)
  return { { _num = 1, _param = { 0 } } }
end
