{ SampleAscii (PascalScript): a device that speaks the sample ASCII protocol.

  Request  $SS<command>*CC<CR>   SS the station in two hex digits, CC the sum modulo 256 of the
                                  bytes between $ and *, as two upper-case hex digits
  Reply    !SS<answer>*CC<CR>
  Commands RDbccc (read bank b, channel ccc), WRbccc=v (write), SF=n (filter), ST1 / ST0 (stream
           on / off: "!SSSV=v" every 100 ms), an unknown command is answered with ER.

  A unit's station is its name (1 when the name is no number). }

var
  FrameTime, Interval, Timeout: Integer;
  RxText: string;    { the reply being received }
  RxValue: string;   { what the last reply answered: a value, or OK }
  RxGood: Boolean;   { the last reply passed its checksum and answered the request }
  Streaming: Boolean;
  Stations: TStringList;

const
  DefaultStation = 1;
  MaxLine = 80;
  StreamTag = 6;
  FilterRow = 1;
  TimeoutRow = 2;

{ ---- the protocol }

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

{ Bank and channel of each tag; -1: the tag is not read by request. }
function TagBank(index: Integer): string;
begin
  if index = 3 then
    Result := 'M'
  else
    Result := 'D';
end;

function TagChannel(index: Integer): Integer;
begin
  case index of
    0: Result := 0;
    1: Result := 2;
    2: Result := 1;
    3: Result := 0;
    4: Result := 4;
    5: Result := 5;
  else
    Result := -1;
  end;
end;

function TagOf(bank: string; channel: Integer): Integer;
var
  i: Integer;
begin
  Result := -1;
  for i := 0 to 5 do
    if (TagBank(i) = bank) and (TagChannel(i) = channel) then
      Result := i;
end;

function StationOf(aUnit: Integer): Integer;
begin
  Result := StrToIntDef(Stations.Values[IntToStr(aUnit)], DefaultStation);
end;

{ The frame of a command to a station, handed to the transmit queue. }
function Send(aUnit, station, index: Integer; command: string; aWriteResult: Integer; mode: TCommWriteMode;
  isProperty: Boolean): Boolean;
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
  if isProperty then
    Result := SetPropWrite(aUnit, index, bytes, Length(frame), FrameTime, Timeout, Interval, aWriteResult)
  else
    Result := SetCommWrite(aUnit, index, bytes, Length(frame), FrameTime, Timeout, Interval, aWriteResult, mode);
end;

{ A complete line: a reply to the request (0), or a stream frame or noise (-1). }
function LineDone(aUnit: Integer): Integer;
var
  star, index, station: Integer;
  body, answer, value: string;
begin
  Result := -1;
  star := Pos('*', RxText);
  if (Length(RxText) < 4) or (Copy(RxText, 1, 1) <> '!') or (star = 0) then
  begin
    RxText := '';
    Exit;
  end;
  body := Copy(RxText, 2, star - 2);
  RxText := Copy(RxText, star + 1, 2);
  station := StrToIntDef('$' + Copy(body, 1, 2), 0);
  answer := Copy(body, 3, Length(body) - 2);
  if Copy(answer, 1, 3) = 'SV=' then
  begin
    if RxText = Checksum(body) then
      SetIODAQData(aUnit, StreamTag, StrToFloat(Copy(answer, 4, Length(answer) - 3)), -4, '', True);
    RxText := '';
    Exit;
  end;
  Result := 0;
  RxGood := RxText = Checksum(body);
  RxText := '';
  if not RxGood then
  begin
    _TRACE(ICO_WARNING, 'checksum error from station ' + IntToStr(station));
    Exit;
  end;
  if answer = 'ER' then
  begin
    RxGood := False;
    RxValue := 'ER';
    Exit;
  end;
  value := Copy(answer, Pos('=', answer) + 1, Length(answer));
  RxValue := value;
  if Copy(answer, 1, 2) = 'RD' then
  begin
    index := TagOf(Copy(answer, 3, 1), StrToIntDef(Copy(answer, 4, 3), -1));
    if index = 4 then
      SetIODAQData(aUnit, index, StrToFloat(value), -4, ModeName(StrToIntDef(value, -1)), True)
    else if index >= 0 then
      SetIODAQData(aUnit, index, StrToFloat(value), -4, '', True);
  end;
end;

function ModeName(mode: Integer): string;
begin
  case mode of
    0: Result := 'Stop';
    1: Result := 'Manual';
    2: Result := 'Auto';
  else
    Result := '';
  end;
end;

{ ---- what the device offers }

function GetIOWizardType: Integer;
begin
  Result := 0;
end;

procedure GetIOList;
var
  t: Integer;
begin
  Add_DAQIO('Temperature', stAnalog, patFloat, srtRead, 1, -50, 150, 'degC', 'D000, wanders with time');
  Add_DAQIO('Pressure', stAnalog, patFloat, srtRead, 1, -100, 100, 'bar', 'D002');
  Add_DAQIO('Counter', stAnalog, patInt32, srtRead, 0, 0, 1000000, '', 'D001, counts its reads');
  t := Add_DAQIO('Running', stDigital, patBool, srtRead, 0, 0, 1, '', 'M000');
  SetIOListType(t, 'Off', 0);
  SetIOListType(t, 'On', 1);
  t := Add_DAQIO('Mode', stAnalog, patList, srtReadWrite, 0, 0, 2, '', 'D004');
  SetIOListType(t, 'Stop', 0);
  SetIOListType(t, 'Manual', 1);
  SetIOListType(t, 'Auto', 2);
  Add_DAQIO('Setpoint', stAnalog, patFloat, srtWrite, 1, 0, 500, 'degC', 'D005, written only');
  Add_DAQIO('Stream', stAnalog, patFloat, srtReadContinue, 1, 0, 1000, '', 'sent every 100 ms after ST1');
end;

procedure GetProperty;
var
  p: Integer;
begin
  AddPropCategory('Sample Device');
  p := AddPropList('Filter', stAnalog, patList, srtReadWrite, 0, 0, 9, '', 'input filter of the station');
  SetPropListType(p, 'Off', 0);
  SetPropListType(p, 'Low', 2);
  SetPropListType(p, 'Medium', 5);
  SetPropListType(p, 'High', 9);
  p := AddPropList('Reply Timeout', stAnalog, patInt32, srtReadWrite, 0, 50, 5000, 'msec', 'wait for a reply');
  SetPropertyRange(p, 0, 50, 5000, 'msec');
  SetPropertyValue(p, IntToStr(Timeout), 0, 'msec');
end;

procedure GetDevicePopup;
begin
  AddDevicePopup('Trace Settings');
end;

procedure GetUnitPopup;
begin
  AddUnitPopup('Trace Station');
end;

procedure GetDeviceInfo;
begin
  DevInfo.Values['Vendor'] := 'Quorvista';
  DevInfo.Values['DeviceName'] := 'Sample ASCII Device (Pascal)';
  DevInfo.Values['CreateDate'] := '2024.05.02';
  DevInfo.Values['FileCreation'] := '2024.05.02';
  DevInfo.Values['ModifyDate'] := '2024.06.11';
  DevInfo.Values['Descript'] := 'Stations of the sample ASCII protocol';
  DevInfo.Values['Revision'] := '1.2';
  DevInfo.Values['MajorRev'] := '1';
  DevInfo.Values['MinorRev'] := '2';
  DevInfo.Values['SupportDeviceNum'] := '2';
  DevInfo.Values['SupportDevice1'] := '0';
  DevInfo.Values['SupportDevice2'] := '1';
end;

function AvailableAddUnit(count: Integer): Boolean;
begin
  Result := count < 16;
end;

{ ---- reads and writes }

function CommDAQIORead(aUnit, index, count: Integer; unitName: string): Boolean;
begin
  Stations.Values[IntToStr(aUnit)] := IntToStr(StrToIntDef(unitName, DefaultStation));
  if TagChannel(index) < 0 then
  begin
    Result := True;
    Exit;
  end;
  RxGood := False;
  Send(aUnit, StationOf(aUnit), index, 'RD' + TagBank(index) + Digits3(TagChannel(index)), 0, cwAddTx, False);
  Result := RxGood;
end;

function GetNextDAQIOIndex(aUnit, index: Integer): Integer;
begin
  Result := index + 1;
end;

function CommDAQIOWrite(aUnit, index: Integer; value: Variant; aWriteResult: Integer): Boolean;
begin
  Result := (index = 4) or (index = 5);
  if Result then
    Send(aUnit, StationOf(aUnit), index, 'WR' + TagBank(index) + Digits3(TagChannel(index)) + '=' +
      FloatToStr(value), aWriteResult, cwAddTx, False);
end;

function OnUnitPropChange(aUnit, propIndex: Integer; value: string; aWriteResult: Integer): Integer;
begin
  Result := crSuccess;
  if propIndex = FilterRow then
    Send(aUnit, StationOf(aUnit), propIndex, 'SF=' + value, aWriteResult, cwAddTx, True)
  else if propIndex = TimeoutRow then
    Timeout := StrToIntDef(value, Timeout);
end;

procedure OnCommWriteStart(index: Integer);
begin
  _TRACE(ICO_NONE, 'write start ' + IntToStr(index));
end;

procedure OnPropWriteStart(index: Integer);
begin
end;

function OnRxData(aUnit: Integer; data: Variant): Integer;
var
  c: string;
begin
  Result := -1;
  c := Chr(data);
  if c = '!' then
    RxText := '';
  if c = #13 then
    Result := LineDone(aUnit)
  else if Length(RxText) < MaxLine then
    RxText := RxText + c
  else
    RxText := ''; { noise without an end: dropped }
end;

function GetRxData: Variant;
begin
  Result := RxValue;
end;

{ The stream runs while the stream tag is read (a device of one unit hears its read tags' names). }
procedure OnDAQStart(start: Boolean; count: Integer; names: string);
begin
  if start and (Pos('Stream', names) > 0) then
  begin
    Send(0, DefaultStation, -1, 'ST1', 0, csDirectTx, False);
    Streaming := True;
  end
  else if not start and Streaming then
  begin
    Send(0, DefaultStation, -1, 'ST0', 0, csDirectTx, False);
    Streaming := False;
  end;
end;

procedure OnDevicePopupClick(tag: Integer);
begin
  _TRACE(ICO_INFO, 'frame time ' + IntToStr(FrameTime) + ', interval ' + IntToStr(Interval) + ', time-out ' +
    IntToStr(Timeout));
end;

function OnUnitPopupClick(tag: Integer): Integer;
begin
  _TRACE(ICO_INFO, 'unit menu ' + IntToStr(tag));
  Result := 1;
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
  Stations := TStringList.Create;
end.
