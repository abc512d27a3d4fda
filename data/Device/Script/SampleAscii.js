// SampleAscii (JScript): a device that speaks the sample ASCII protocol.
//
// Request  $SS<command>*CC<CR>   SS the station in two hex digits, CC the sum modulo 256 of the
//                                 bytes between $ and *, as two upper-case hex digits
// Reply    !SS<answer>*CC<CR>
// Commands RDbccc (read bank b, channel ccc), WRbccc=v (write), SF=n (filter), ST1 / ST0 (stream);
//          an unknown command is answered with ER.
//
// A unit's station is its name (1 when the name is no number).

var FrameTime = 40;
var Interval = 1000;
var Timeout = 500;
var RxText = "";   // the reply being received
var RxValue = "";  // what the last reply answered: a value, or OK
var RxGood = false;
var Stations = new TStringList();

var DefaultStation = 1;
var MaxLine = 80;
var FilterRow = 1;
var TimeoutRow = 2;

// ---- the protocol

function Checksum(s) {
  var sum = 0;
  for (var i = 1; i <= Length(s); i++)
    sum = sum + Ord(s[i]);
  return IntToHex(sum % 256, 2);
}

function Digits3(n) {
  var text = IntToStr(n);
  while (Length(text) < 3)
    text = "0" + text;
  return text;
}

// Bank and channel of each tag; -1: the tag is not read by request.
function TagBank(index) {
  return index == 3 ? "M" : "D";
}

function TagChannel(index) {
  switch (index) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    case 3: return 0;
    case 4: return 4;
    case 5: return 5;
  }
  return -1;
}

function TagOf(bank, channel) {
  for (var i = 0; i <= 5; i++)
    if (TagBank(i) == bank && TagChannel(i) == channel)
      return i;
  return -1;
}

function StationOf(aUnit) {
  return StrToIntDef(Stations.Values[IntToStr(aUnit)], DefaultStation);
}

function ModeName(mode) {
  switch (mode) {
    case 0: return "Stop";
    case 1: return "Manual";
    case 2: return "Auto";
  }
  return "";
}

// The frame of a command to a station, handed to the transmit queue.
function Send(aUnit, station, index, command, aWriteResult, isProperty) {
  var body = IntToHex(station, 2) + command;
  var frame = "$" + body + "*" + Checksum(body) + "\r";
  var bytes = new Array();
  for (var i = 1; i <= Length(frame); i++)
    bytes[i - 1] = Ord(frame[i]);
  if (isProperty)
    return SetPropWrite(aUnit, index, bytes, Length(frame), FrameTime, Timeout, Interval, aWriteResult);
  return SetCommWrite(aUnit, index, bytes, Length(frame), FrameTime, Timeout, Interval, aWriteResult, cwAddTx);
}

// A complete line: a reply to the request (0), or noise (-1).
function LineDone(aUnit) {
  var star = Pos("*", RxText);
  if (Length(RxText) < 4 || Copy(RxText, 1, 1) != "!" || star == 0) {
    RxText = "";
    return -1;
  }
  var body = Copy(RxText, 2, star - 2);
  var sum = Copy(RxText, star + 1, 2);
  RxText = "";
  var answer = Copy(body, 3, Length(body) - 2);
  RxGood = sum == Checksum(body);
  if (!RxGood) {
    _TRACE(ICO_WARNING, "checksum error from station " + Copy(body, 1, 2));
    return 0;
  }
  if (answer == "ER") {
    RxGood = false;
    RxValue = "ER";
    return 0;
  }
  var value = Copy(answer, Pos("=", answer) + 1, Length(answer));
  RxValue = value;
  if (Copy(answer, 1, 2) == "RD") {
    var index = TagOf(Copy(answer, 3, 1), StrToIntDef(Copy(answer, 4, 3), -1));
    if (index == 4)
      SetIODAQData(aUnit, index, StrToFloat(value), -4, ModeName(StrToIntDef(value, -1)), true);
    else if (index >= 0)
      SetIODAQData(aUnit, index, StrToFloat(value), -4, "", true);
  }
  return 0;
}

// ---- what the device offers

function GetIOWizardType() {
  return 0;
}

function GetIOList() {
  Add_DAQIO("Temperature", stAnalog, patFloat, srtRead, 1, -50, 150, "degC", "D000, wanders with time");
  Add_DAQIO("Pressure", stAnalog, patFloat, srtRead, 1, -100, 100, "bar", "D002");
  Add_DAQIO("Counter", stAnalog, patInt32, srtRead, 0, 0, 1000000, "", "D001, counts its reads");
  var t = Add_DAQIO("Running", stDigital, patBool, srtRead, 0, 0, 1, "", "M000");
  SetIOListType(t, "Off", 0);
  SetIOListType(t, "On", 1);
  t = Add_DAQIO("Mode", stAnalog, patList, srtReadWrite, 0, 0, 2, "", "D004");
  SetIOListType(t, "Stop", 0);
  SetIOListType(t, "Manual", 1);
  SetIOListType(t, "Auto", 2);
  Add_DAQIO("Setpoint", stAnalog, patFloat, srtWrite, 1, 0, 500, "degC", "D005, written only");
}

function GetProperty() {
  AddPropCategory("Sample Device");
  var p = AddPropList("Filter", stAnalog, patList, srtReadWrite, 0, 0, 9, "", "input filter of the station");
  SetPropListType(p, "Off", 0);
  SetPropListType(p, "Low", 2);
  SetPropListType(p, "Medium", 5);
  SetPropListType(p, "High", 9);
  p = AddPropList("Reply Timeout", stAnalog, patInt32, srtReadWrite, 0, 50, 5000, "msec", "wait for a reply");
  SetPropertyRange(p, 0, 50, 5000, "msec");
  SetPropertyValue(p, IntToStr(Timeout), 0, "msec");
}

function GetDevicePopup() {
  AddDevicePopup("Trace Settings");
}

function GetUnitPopup() {
  AddUnitPopup("Trace Station");
}

function GetDeviceInfo() {
  DevInfo.Values["Vendor"] = "Quorvista";
  DevInfo.Values["DeviceName"] = "Sample ASCII Device (JScript)";
  DevInfo.Values["CreateDate"] = "2024.05.02";
  DevInfo.Values["FileCreation"] = "2024.05.02";
  DevInfo.Values["ModifyDate"] = "2024.06.11";
  DevInfo.Values["Descript"] = "Stations of the sample ASCII protocol";
  DevInfo.Values["Revision"] = "1.2";
  DevInfo.Values["MajorRev"] = "1";
  DevInfo.Values["MinorRev"] = "2";
  DevInfo.Values["SupportDeviceNum"] = "2";
  DevInfo.Values["SupportDevice1"] = "0";
  DevInfo.Values["SupportDevice2"] = "1";
}

function AvailableAddUnit(count) {
  return count < 16;
}

// ---- reads and writes

function CommDAQIORead(aUnit, index, count, unitName) {
  Stations.Values[IntToStr(aUnit)] = IntToStr(StrToIntDef(unitName, DefaultStation));
  if (TagChannel(index) < 0)
    return true;
  RxGood = false;
  Send(aUnit, StationOf(aUnit), index, "RD" + TagBank(index) + Digits3(TagChannel(index)), 0, false);
  return RxGood;
}

function GetNextDAQIOIndex(aUnit, index) {
  return index + 1;
}

function CommDAQIOWrite(aUnit, index, value, aWriteResult) {
  if (index != 4 && index != 5)
    return false;
  Send(aUnit, StationOf(aUnit), index, "WR" + TagBank(index) + Digits3(TagChannel(index)) + "=" + FloatToStr(value),
       aWriteResult, false);
  return true;
}

function OnUnitPropChange(aUnit, propIndex, value, aWriteResult) {
  if (propIndex == FilterRow)
    Send(aUnit, StationOf(aUnit), propIndex, "SF=" + value, aWriteResult, true);
  else if (propIndex == TimeoutRow)
    Timeout = StrToIntDef(value, Timeout);
  return crSuccess;
}

function OnCommWriteStart(index) {
  _TRACE(ICO_NONE, "write start " + index);
}

function OnPropWriteStart(index) {
}

function OnRxData(aUnit, data) {
  var c = Chr(data);
  if (c == "!")
    RxText = "";
  if (c == "\r")
    return LineDone(aUnit);
  if (Length(RxText) < MaxLine)
    RxText = RxText + c;
  else
    RxText = "";  // noise without an end: dropped
  return -1;
}

function GetRxData() {
  return RxValue;
}

function OnDAQStart(start, count, names) {
}

function OnDevicePopupClick(tag) {
  _TRACE(ICO_INFO, "frame time " + FrameTime + ", interval " + Interval + ", time-out " + Timeout);
}

function OnUnitPopupClick(tag) {
  _TRACE(ICO_INFO, "unit menu " + tag);
  return 1;
}

function SetFrametime(ms) {
  FrameTime = ms;
}

function SetIOInterval(ms) {
  Interval = ms;
}
