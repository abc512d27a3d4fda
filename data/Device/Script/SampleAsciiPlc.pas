{ SampleAsciiPlc (PascalScript): the stations of the sample ASCII protocol as a PLC. Its tags come
  from the PLC tag manager: each names its station, its device code (the bank, D or M) and its
  address (the channel). The plug-in scales a value by the tag's decimals. }

var
  FrameTime, Interval, Timeout: Integer;
  RxText, RxValue: string;
  RxGood: Boolean;
  PendingTag: Integer;
  PendingRead: string;

function Checksum(s: string): string;
var
  i, sum: Integer;
begin
  sum := 0;
  for i := 1 to Length(s) do
    sum := sum + Ord(s[i]);
  Result := IntToHex(sum mod 256, 2);
end;

function Digits3(n: Integer): string;
begin
  Result := IntToStr(n);
  while Length(Result) < 3 do
    Result := '0' + Result;
end;

function Send(aUnit, station, index: Integer; command: string; aWriteResult: Integer): Boolean;
var
  body, frame: string;
  bytes: array of Integer;
  i: Integer;
begin
  body := IntToHex(station, 2) + command;
  frame := '$' + body + '*' + Checksum(body) + #13;
  SetLength(bytes, Length(frame));
  for i := 1 to Length(frame) do
    bytes[i - 1] := Ord(frame[i]);
  Result := SetCommWrite(aUnit, index, bytes, Length(frame), FrameTime, Timeout, Interval, aWriteResult);
end;

function GetIOWizardType: Integer;
begin
  Result := 1;
end;

procedure GetPLCDeviceInfo;
begin
  IOPLCDevice.Add('D');
  IOPLCDevice.Add('M');
end;

procedure GetIOList;
begin
end;

procedure GetProperty;
begin
  AddPropCategory('PLC');
end;

procedure GetDevicePopup;
begin
  AddDevicePopup('Trace Settings');
end;

procedure GetUnitPopup;
begin
  AddUnitPopup('PLC Tags');
end;

procedure GetDeviceInfo;
begin
  DevInfo.Values['Vendor'] := 'Quorvista';
  DevInfo.Values['DeviceName'] := 'Sample ASCII PLC';
  DevInfo.Values['Revision'] := '1.0';
  DevInfo.Values['MajorRev'] := '1';
  DevInfo.Values['MinorRev'] := '0';
  DevInfo.Values['SupportDevice1'] := '0';
end;

function AvailableAddUnit(count: Integer): Boolean;
begin
  Result := True;
end;

function CommDAQIORead(aUnit, index, station: Integer; device: string; address, count: Integer): Boolean;
begin
  RxGood := False;
  PendingTag := index;
  PendingRead := 'RD' + device + Digits3(address);
  Send(aUnit, station, index, PendingRead, 0);
  Result := RxGood;
end;

function GetNextDAQIOIndex(aUnit, index: Integer): Integer;
begin
  Result := index + 1;
end;

function CommDAQIOWrite(aUnit, index: Integer; value: Variant; station: Integer; device: string;
  address, aWriteResult: Integer): Boolean;
begin
  Result := Send(aUnit, station, index, 'WR' + device + Digits3(address) + '=' + FloatToStr(value), aWriteResult);
end;

function OnUnitPropChange(aUnit, propIndex: Integer; value: string; aWriteResult: Integer): Integer;
begin
  Result := crSuccess;
end;

procedure OnCommWriteStart(index: Integer);
begin
end;

function OnRxData(aUnit: Integer; data: Variant): Integer;
var
  c, body, answer: string;
  star: Integer;
begin
  Result := -1;
  c := Chr(data);
  if c = '!' then
    RxText := '';
  if c <> #13 then
  begin
    if Length(RxText) < 80 then
      RxText := RxText + c
    else
      RxText := ''; { noise without an end: dropped }
    Exit;
  end;
  star := Pos('*', RxText);
  if (Copy(RxText, 1, 1) <> '!') or (star = 0) then
  begin
    RxText := '';
    Exit;
  end;
  body := Copy(RxText, 2, star - 2);
  RxGood := Copy(RxText, star + 1, 2) = Checksum(body);
  RxText := '';
  answer := Copy(body, 3, Length(body) - 2);
  { A late answer to an earlier read is not this read's reply: wait on. }
  if (Copy(answer, 1, 2) = 'RD') and (Copy(answer, 1, Pos('=', answer) - 1) <> PendingRead) then
    Exit;
  Result := 0;
  if answer = 'ER' then
    RxGood := False;
  if not RxGood then
    Exit;
  RxValue := Copy(answer, Pos('=', answer) + 1, Length(answer));
  if Copy(answer, 1, 2) = 'RD' then
    SetIODAQData(aUnit, PendingTag, StrToFloat(RxValue), 0, '', True);
end;

function GetRxData: Variant;
begin
  Result := RxValue;
end;

procedure OnDAQStart(start: Boolean; count: Integer; names: string);
begin
end;

procedure OnDevicePopupClick(tag: Integer);
begin
end;

{ 0 opens the PLC tag manager again. }
function OnUnitPopupClick(tag: Integer): Integer;
begin
  Result := 0;
end;

procedure SetFrametime(ms: Integer);
begin
  FrameTime := ms;
end;

procedure SetIOInterval(ms: Integer);
begin
  Interval := ms;
end;

begin
  FrameTime := 40;
  Interval := 1000;
  Timeout := 500;
end.
