{ KTR9 (PascalScript): a KTR-9A (axis X) or KTR-9B (axes X and Y) pulse controller on an RS-232 or
  TCP/IP port. Commands and replies are ASCII lines ended by CR.

  Read cycle: one status query "STA" per pass; its reply line

    STA pppp X iisoee pppppp ssssssss tt [Y iisoee pppppp ssssssss tt]

  (hex: pppp the 14 parallel signals, per axis ii its eight inputs, s HOM/RUN/PRE, o Out0/DRIVE/ERROR,
  ee its eight errors, pppppp the 24-bit position, ssssssss the speed in pulses/s, tt the running step,
  FF when none) fills the 68 tags. After MaxMisses queries in a row without a reply every tag gets a
  record without a sample; the next reply makes them valid again.

  Texts of other plug-ins (the code-68 raw write, index -1): a reply line is handed over as an array,
  element 0 the byte count, then the bytes of the line without its CR. Lines that answer commands
  sent without waiting for their reply, and status lines outside the own read, are dropped, so that
  they do not complete a text that waits for its reply. A line is at most MaxLine bytes; a longer one
  is dropped up to its CR. }

var
  FrameTime, Interval: Integer;
  RxLine: string;       { the line being received }
  RxOverlong: Boolean;  { the line being received passed MaxLine: dropped up to its CR }
  LastLine: string;     { the last line handed over }
  Expect: Integer;      { what the line on the way answers: ExNone, ExStatus, ExText }
  StatusLine: string;   { the status reply of the own read }
  Misses: Integer;      { status queries in a row without a reply }

const
  ExNone = 0;
  ExStatus = 1;
  ExText = 2;
  MaxLine = 96;
  MaxMisses = 3;
  StatusTimeout = 500;
  TagCount = 68;
  AxisKeys = 46;
  OneAxisLength = 36;
  TwoAxisLength = 64;

{ ---- names }

function ParallelName(i: Integer): string;
begin
  case i of
    0: Result := 'Home';
    1: Result := 'Strobe';
    2: Result := 'X';
    3: Result := 'Y';
    4: Result := 'Mode0';
    5: Result := 'Mode1';
    12: Result := 'Power On Home Search';
    13: Result := 'Power On Program';
  else
    Result := 'STEPSL' + IntToStr(i - 6);
  end;
end;

function InputName(i: Integer): string;
begin
  case i of
    0: Result := 'Stop0';
    1: Result := 'Stop1';
    2: Result := 'Stop2';
    3: Result := 'Inpos';
    4: Result := 'Limit+';
    5: Result := 'Limit-';
    6: Result := 'Alarm';
  else
    Result := 'EMG';
  end;
end;

function StatusName(i: Integer): string;
begin
  case i of
    0: Result := 'HOM';
    1: Result := 'RUN';
  else
    Result := 'PRE';
  end;
end;

function OutputName(i: Integer): string;
begin
  case i of
    0: Result := 'Out0';
    1: Result := 'DRIVE';
  else
    Result := 'ERROR';
  end;
end;

function ErrorName(i: Integer): string;
begin
  case i of
    0: Result := 'SoftwareLimit+';
    1: Result := 'SoftwareLimit-';
    2: Result := 'HardwareLimit+';
    3: Result := 'HardwareLimit-';
    4: Result := 'ALARM';
    5: Result := 'EMG';
    6: Result := 'ProgramMode';
  else
    Result := 'HomeSearch';
  end;
end;

{ The 46 keys of an axis in the order of its rows. }
function KeyName(k: Integer): string;
begin
  case k of
    0: Result := 'LimitStopMode';
    1: Result := 'LimitActiveLevel';
    2: Result := 'ServoInpositionEnable';
    3: Result := 'ServoInpositionLevel';
    4: Result := 'ServoAlarmEnable';
    5: Result := 'ServoAlarmLevel';
    6: Result := 'EndPulse';
    7: Result := 'DecelerationValue';
    8: Result := 'SoftwareLimit';
    9: Result := 'PowerOnHomeSearchStart';
    10: Result := 'PowerOnProgramStart';
    11: Result := 'SpeedMultiplier';
    12: Result := 'AccelerationRate';
    13: Result := 'DecelerationRate';
    14: Result := 'StartSpeed';
    15: Result := 'DriveSpeed1';
    16: Result := 'DriveSpeed2';
    17: Result := 'DriveSpeed3';
    18: Result := 'DriveSpeed4';
    19: Result := 'PostTimer1';
    20: Result := 'PostTimer2';
    21: Result := 'PostTimer3';
    22: Result := 'HomeSearchLowSpeed';
    23: Result := 'HomeSearchHighSpeed';
    24: Result := 'HomeSearchOffset';
    25: Result := 'SoftwareLimitPlus';
    26: Result := 'SoftwareLimitMinus';
    27: Result := 'EndPulseWith';
    28: Result := 'PulseScaleNumerator';
    29: Result := 'PulseScaleDenominator';
    30: Result := 'ZSignalLevel';
    31: Result := 'HomeSignalLevel';
    32: Result := 'NearHomeSignal';
    33: Result := 'Step1Enable';
    34: Result := 'Step1Direction';
    35: Result := 'Step2Enable';
    36: Result := 'Step2Direction';
    37: Result := 'Step3Enable';
    38: Result := 'Step3Direction';
    39: Result := 'Step4Enable';
    40: Result := 'Step4Direction';
    41: Result := 'PositionClear';
    42: Result := 'UsingLimitSignal';
    43: Result := 'DCCEnable';
    44: Result := 'DCCLevel';
  else
    Result := 'DCCWidth';
  end;
end;

{ The number keys: whole registers; the others are bits of E4 or F1, or DCCWidth. }
function IsNumberKey(k: Integer): Boolean;
begin
  Result := (k >= 11) and (k <= 29);
end;

function KeyUnit(k: Integer): string;
begin
  if (k >= 24) and (k <= 26) then
    Result := 'pulse'
  else if (k >= 19) and (k <= 21) then
    Result := 'msec'
  else if k = 27 then
    Result := 'msec'
  else if (k >= 14) and (k <= 18) then
    Result := 'pps'
  else if (k = 22) or (k = 23) then
    Result := 'pps'
  else
    Result := '';
end;

procedure AddAxisRows(axis: string);
var
  k, p, e: Integer;
begin
  AddPropCategory(axis);
  for k := 0 to AxisKeys - 1 do
    if IsNumberKey(k) then
    begin
      if (k >= 24) and (k <= 26) then
        AddPropList(KeyName(k), stAnalog, patInt32, srtReadWrite, 0, -8388608, 8388607, KeyUnit(k),
          axis + ' ' + KeyName(k))
      else
        AddPropList(KeyName(k), stAnalog, patInt32, srtReadWrite, 0, 0, 65535, KeyUnit(k), axis + ' ' + KeyName(k));
    end
    else
    begin
      p := AddPropList(KeyName(k), stAnalog, patList, srtReadWrite, 0, 0, 1, '', axis + ' ' + KeyName(k));
      if k = AxisKeys - 1 then
        for e := 0 to 7 do
          SetPropListType(p, IntToStr(e), e)
      else
      begin
        SetPropListType(p, '0', 0);
        SetPropListType(p, '1', 1);
      end;
    end;
end;

{ ---- the lines }

{ Commands always sent without waiting for their reply: their reply lines are dropped. SSM is sent
  with a time-out and waits for its reply. }
function IsNoWaitReply(mnemonic: string): Boolean;
begin
  Result := Pos(' ' + mnemonic + ' ', ' RST STO CLR CLL HOM JOG PAB PIC PST PRS PRG PSP EDP SPD SET OGE ') > 0;
end;

function LineDone(line: string): Integer;
var
  mnemonic: string;
begin
  Result := -1;
  if Length(line) < 3 then
    Exit;
  mnemonic := Copy(line, 1, 3);
  if mnemonic = 'STA' then
  begin
    if Expect = ExStatus then
    begin
      StatusLine := line;
      LastLine := line;
      Expect := ExNone;
      Result := 0;
    end;
    Exit;
  end;
  if (Expect <> ExText) or IsNoWaitReply(mnemonic) then
    Exit;
  LastLine := line;
  Expect := ExNone;
  Result := 0;
end;

function HexAt(line: string; from, digits: Integer): Integer;
begin
  Result := StrToIntDef('$' + Copy(line, from, digits), -1);
end;

procedure Publish(aUnit, index, value: Integer);
begin
  SetIODAQData(aUnit, index, value, 0, '', True);
end;

procedure PublishBits(aUnit, first, count, bits: Integer);
var
  i: Integer;
begin
  for i := 0 to count - 1 do
    Publish(aUnit, first + i, (bits shr i) and 1);
end;

{ One axis group of the status line from position at (its letter); tags of the axis from first. }
function PublishAxis(aUnit: Integer; line: string; at, axis: Integer): Boolean;
var
  inputs, status, outputs, errors, position, speed, step, first: Integer;
begin
  inputs := HexAt(line, at + 2, 2);
  status := HexAt(line, at + 4, 1);
  outputs := HexAt(line, at + 5, 1);
  errors := HexAt(line, at + 6, 2);
  position := HexAt(line, at + 9, 6);
  speed := HexAt(line, at + 16, 8);
  step := HexAt(line, at + 25, 2);
  Result := (inputs >= 0) and (status >= 0) and (outputs >= 0) and (errors >= 0) and (position >= 0) and
    (speed >= 0) and (step >= 0);
  if not Result then
    Exit;
  if position >= $800000 then
    position := position - $1000000;
  if step = $FF then
    step := -1;
  first := 14 + 16 * axis;
  PublishBits(aUnit, first, 8, inputs);
  PublishBits(aUnit, first + 8, 2, 0); { the spare tags }
  PublishBits(aUnit, first + 10, 3, status);
  PublishBits(aUnit, first + 13, 3, outputs);
  PublishBits(aUnit, 46 + 8 * axis, 8, errors);
  Publish(aUnit, 62 + axis, position);
  Publish(aUnit, 64 + axis, speed);
  Publish(aUnit, 66 + axis, step);
end;

function CheckStatusLine(line: string): Boolean;
begin
  Result := ((Length(line) = OneAxisLength) or (Length(line) = TwoAxisLength)) and (Copy(line, 9, 3) = ' X ');
  if Result and (Length(line) = TwoAxisLength) then
    Result := Copy(line, 37, 3) = ' Y ';
  if Result then
    Result := HexAt(line, 5, 4) >= 0;
end;

procedure PublishStatus(aUnit: Integer; line: string);
begin
  PublishBits(aUnit, 0, 14, HexAt(line, 5, 4));
  PublishAxis(aUnit, line, 10, 0);
  if Length(line) = TwoAxisLength then
    PublishAxis(aUnit, line, 38, 1);
end;

procedure PublishNoSample(aUnit: Integer);
var
  i: Integer;
begin
  for i := 0 to TagCount - 1 do
    SetIODAQData(aUnit, i, 0, 0, '', False);
end;

{ ---- what the device offers }

function GetIOWizardType: Integer;
begin
  Result := 0;
end;

procedure AddBool(name, descript: string);
var
  t: Integer;
begin
  t := Add_DAQIO(name, stDigital, patBool, srtRead, 0, 0, 1, '', descript);
  SetIOListType(t, 'Off', 0);
  SetIOListType(t, 'On', 1);
end;

procedure AddAxisTags(axis: string);
var
  i: Integer;
begin
  for i := 0 to 7 do
    AddBool(axis + ' ' + InputName(i), axis + ' axis input');
  AddBool(axis + ' Spare1', 'spare');
  AddBool(axis + ' Spare2', 'spare');
  for i := 0 to 2 do
    AddBool(axis + ' ' + StatusName(i), axis + ' axis status');
  for i := 0 to 2 do
    AddBool(axis + ' ' + OutputName(i), axis + ' axis output');
end;

procedure GetIOList;
var
  i: Integer;
begin
  for i := 0 to 13 do
    AddBool(ParallelName(i), 'parallel I/O signal');
  AddAxisTags('X');
  AddAxisTags('Y');
  for i := 0 to 7 do
    AddBool('X ' + ErrorName(i), 'X axis error');
  for i := 0 to 7 do
    AddBool('Y ' + ErrorName(i), 'Y axis error');
  Add_DAQIO('X Position', stAnalog, patInt32, srtRead, 0, -8388608, 8388607, 'pulse', 'X logical position');
  Add_DAQIO('Y Position', stAnalog, patInt32, srtRead, 0, -8388608, 8388607, 'pulse', 'Y logical position');
  Add_DAQIO('X Speed', stAnalog, patInt32, srtRead, 0, 0, 2147483647, 'pps', 'X speed');
  Add_DAQIO('Y Speed', stAnalog, patInt32, srtRead, 0, 0, 2147483647, 'pps', 'Y speed');
  Add_DAQIO('X Step', stAnalog, patInt32, srtRead, 0, -1, 63, '', 'X running step, -1 when none');
  Add_DAQIO('Y Step', stAnalog, patInt32, srtRead, 0, -1, 63, '', 'Y running step, -1 when none');
end;

procedure GetProperty;
var
  p: Integer;
begin
  p := AddPropList('FirmwareVersion', stString, patString, srtRead, 0, 0, 0, '', 'the VER reply');
  SetPropertyReadOnly(p, 1);
  AddAxisRows('X');
  AddAxisRows('Y');
  AddPropCategory('CommunicationSetting');
  p := AddPropList('Baudrate', stAnalog, patList, srtReadWrite, 0, 9600, 115200, 'bps', 'the SCI reply');
  SetPropListType(p, '9600', 9600);
  SetPropListType(p, '19200', 19200);
  SetPropListType(p, '38400', 38400);
  SetPropListType(p, '57600', 57600);
  SetPropListType(p, '115200', 115200);
  AddPropCategory('Motor');
  p := AddPropList('StepAngle', stAnalog, patFloat, srtReadWrite, 2, 0, 360, 'deg', 'angle per pulse');
  SetPropertyValue(p, '0.72', 2, 'deg');
end;

procedure GetDevicePopup;
begin
end;

procedure GetUnitPopup;
begin
end;

procedure GetDeviceInfo;
begin
  DevInfo.Values['Vendor'] := 'Quorvista';
  DevInfo.Values['DeviceName'] := 'KTR-9A/9B';
  DevInfo.Values['CreateDate'] := '2025.01.20';
  DevInfo.Values['FileCreation'] := '2025.01.20';
  DevInfo.Values['ModifyDate'] := '2025.01.20';
  DevInfo.Values['Descript'] := 'One- or two-axis pulse controller, ASCII lines';
  DevInfo.Values['Revision'] := '1.0';
  DevInfo.Values['MajorRev'] := '1';
  DevInfo.Values['MinorRev'] := '0';
  DevInfo.Values['SupportDeviceNum'] := '2';
  DevInfo.Values['SupportDevice1'] := '0';
  DevInfo.Values['SupportDevice2'] := '1';
end;

{ One controller on a port. }
function AvailableAddUnit(count: Integer): Boolean;
begin
  Result := count < 1;
end;

{ ---- reads }

function CommDAQIORead(aUnit, index, count: Integer; unitName: string): Boolean;
var
  bytes: array of Integer;
begin
  StatusLine := '';
  SetLength(bytes, 4);
  bytes[0] := Ord('S');
  bytes[1] := Ord('T');
  bytes[2] := Ord('A');
  bytes[3] := 13;
  SetCommWrite(aUnit, index, bytes, 4, FrameTime, StatusTimeout, Interval, 0, cwAddTx);
  Result := CheckStatusLine(StatusLine);
  if Result then
  begin
    Misses := 0;
    PublishStatus(aUnit, StatusLine);
    Exit;
  end;
  Inc(Misses);
  if Misses = MaxMisses then
    PublishNoSample(aUnit);
end;

{ One status query reads every tag: the pass ends. }
function GetNextDAQIOIndex(aUnit, index: Integer): Integer;
begin
  Result := 0;
end;

function CommDAQIOWrite(aUnit, index: Integer; value: Variant; aWriteResult: Integer): Boolean;
begin
  Result := False;
end;

function OnUnitPropChange(aUnit, propIndex: Integer; value: string; aWriteResult: Integer): Integer;
begin
  Result := crSuccess;
end;

procedure OnCommWriteStart(index: Integer);
begin
  if index < 0 then
    Expect := ExText
  else
    Expect := ExStatus;
end;

procedure OnPropWriteStart(index: Integer);
begin
end;

function OnRxData(aUnit: Integer; data: Variant): Integer;
var
  b: Integer;
  line: string;
begin
  Result := -1;
  b := data;
  if b = 13 then
  begin
    line := RxLine;
    RxLine := '';
    if RxOverlong then
      RxOverlong := False
    else
      Result := LineDone(line);
  end
  else if (b = 10) or RxOverlong then
    Exit
  else if Length(RxLine) >= MaxLine then
  begin
    RxOverlong := True;
    RxLine := '';
  end
  else
    RxLine := RxLine + Chr(b);
end;

{ The line handed over: element 0 its byte count, then its bytes. }
function GetRxData: Variant;
var
  i, n: Integer;
  reply: Variant;
begin
  n := Length(LastLine);
  reply := VarArrayCreate([0, n], varInteger);
  reply[0] := n;
  for i := 1 to n do
    reply[i] := Ord(LastLine[i]);
  Result := reply;
end;

procedure OnDAQStart(start: Boolean; count: Integer; names: string);
begin
  Misses := 0;
end;

procedure OnDevicePopupClick(tag: Integer);
begin
end;

function OnUnitPopupClick(tag: Integer): Integer;
begin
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
  Expect := ExNone;
  Misses := 0;
end.
