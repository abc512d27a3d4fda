{ A script of the tests for the CAN probe port: a read asks the port for three records, with the
  length nibbles 8, 15 and 2; every record it is handed is noted in DevInfo as
  "high bound:identifier:data bytes". }

function GetIOWizardType: Integer;
begin
  Result := 0;
end;

procedure GetIOList;
begin
  Add_DAQIO('Records', stAnalog, patInt32, srtRead, 0, 0, 100, '', '');
end;

procedure GetProperty; begin end;
procedure GetDevicePopup; begin end;
procedure GetUnitPopup; begin end;

function CommDAQIORead(aUnit, index, count: Integer; unitName: string): Boolean;
var
  ask: array of Integer;
begin
  SetLength(ask, 4);
  ask[0] := 3;
  ask[1] := 8;
  ask[2] := 15;
  ask[3] := 2;
  Result := SetCommWrite(aUnit, index, ask, 4, 0, 1000, -1, 0);
end;

function OnRxData(aUnit: Integer; data: Variant): Integer;
var
  i: Integer;
  text: string;
begin
  text := IntToStr(VarArrayHighBound(data, 1)) + ':' + IntToHex(data[0], 8) + ':';
  for i := 1 to VarArrayHighBound(data, 1) do
    text := text + IntToHex(data[i], 2);
  DevInfo.Add(text);
  Result := -1; { the port's record completes the exchange whatever the script answers }
end;

begin
end.
