{ A script of the tests that calls the plug-in's routines on demand: a read's unit name says which
  call to make, a write's value which frame to send; what the script hears is noted in DevInfo. }

var
  KeptWrite: Integer;

function GetIOWizardType: Integer;
begin
  Result := 0;
end;

procedure GetIOList;
begin
  Add_DAQIO('Value', stAnalog, patFloat, srtRead, 2, 0, 1000, 'V', 'a value');
  Add_DAQIO('Text', stString, patString, srtRead, 0, 0, 0, '', '');
  Add_DAQIO('Calc', stAnalog, patFloat, srtRead, 3, 0, 0, '', '');
end;

procedure GetProperty;
var
  p: Integer;
begin
  AddPropCategory('A');
  AddPropCategory('B');
  AddPropCategory('C');
  p := AddPropList('Mode', stAnalog, patList, srtReadWrite, 0, 0, 9, '', '');
  SetPropListType(p, 'x', 3);
  SetPropListType(p, 'y', 5);
  SetPropListType(p, 'z', 7);
  DevInfo.Add('page:' + IntToStr(p));
end;

procedure GetDevicePopup;
begin
  AddDevicePopup('a');
  AddDevicePopup('b');
  AddDevicePopup('c');
end;

procedure GetUnitPopup;
begin
  AddUnitPopup('u');
end;

function CommDAQIORead(aUnit, index, count: Integer; what: string): Boolean;
begin
  Result := True;
  if what = 'decimals-4' then
    SetIODAQData(aUnit, index, 12.345, -4, 'tag decimals', True)
  else if what = 'decimals-1' then
    SetIODAQData(aUnit, index, 5, -1, 'HHHH', True)
  else if what = 'failed' then
    SetIODAQData(aUnit, index, 5, 0, '', False)
  else if what = 'long' then
    SetIODAQData(aUnit, index, 1, 0, '0123456789012345678901234567890123456789', True)
  else if what = 'foreign' then
    SetIODAQData(aUnit + 1000, index, 1, 0, '', True)
  else if what = 'zero' then
    SetIODAQData(0, index, 1, 0, '', True)
  else if what = 'calc' then
    SetIODAQData(aUnit, index, 4, 0, '', True)
  else if what = 'raise' then
    raise Exception.Create('read failed on purpose')
  else if what = 'false' then
    Result := False
  else if what = 'use' then
    DevInfo.Add('use:' + IntToStr(GetUseDAQIO(aUnit, index)));
end;

function GetNextDAQIOIndex(aUnit, index: Integer): Integer;
begin
  if index = 7 then
    raise Exception.Create('no next index');
  Result := index + 1;
end;

{ The frames go to the CAN probe port: byte 0 asks it for that many records. }
function CommDAQIOWrite(aUnit, index: Integer; value: Variant; aWriteResult: Integer): Boolean;
var
  frame: array of Integer;
begin
  Result := True;
  if value = 'short' then
  begin
    SetLength(frame, 6);
    frame[0] := $100;
    frame[1] := $1FF;
    frame[2] := -1;
    frame[3] := 65;
    frame[4] := 66;
    frame[5] := 67;
    Result := SetCommWrite(aUnit, index, frame, 4, 0, 0, -1, 0);
  end
  else if value = 'long' then
  begin
    SetLength(frame, 3);
    frame[0] := 0;
    frame[1] := 1;
    frame[2] := 2;
    Result := SetCommWrite(aUnit, index, frame, 40, 0, 0, -1, 0);
  end
  else if value = 'none' then
    Result := SetCommWrite(aUnit, index, frame, 0, 0, 1000, -1, aWriteResult)
  else if value = 'keep' then
  begin
    KeptWrite := aWriteResult;
    SetLength(frame, 2);
    frame[0] := 1;
    frame[1] := 2;
    Result := SetCommWrite(aUnit, index, frame, 2, 0, 1000, -1, aWriteResult);
  end
  else if value = 'stale' then
  begin
    SetLength(frame, 2);
    frame[0] := 1;
    frame[1] := 2;
    Result := SetCommWrite(aUnit, index, frame, 2, 0, 1000, -1, KeptWrite);
  end;
end;

function OnUnitPropChange(aUnit, propIndex: Integer; value: string; aWriteResult: Integer): Integer;
begin
  DevInfo.Add('prop:' + IntToStr(propIndex) + ':' + value);
  if value = 'rename' then
    SetPropList(propIndex, 'Renamed', stAnalog, patInt16, srtReadWrite, 1, 0, 10, 'mm', '');
  Result := crSuccess;
end;

function OnRxData(aUnit: Integer; data: Variant): Integer;
begin
  Result := 0;
end;

function GetRxData: Variant;
begin
  Result := 'done';
end;

procedure OnCommWriteStart(index: Integer);
begin
end;

procedure OnDevicePopupClick(tag: Integer);
begin
  DevInfo.Add('device popup:' + IntToStr(tag));
end;

function OnUnitPopupClick(tag: Integer): Integer;
begin
  Result := -1;
end;

begin
end.
