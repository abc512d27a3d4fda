// SampleAsciiManual (JScript): the stations of the sample ASCII protocol with manual tags. The tags
// come from the manual tag manager; tag n reads bank D, channel n, and keeps its own decimals.
// Manual tags are not written.

var FrameTime = 40;
var Interval = 1000;
var Timeout = 500;
var RxText = "";
var RxGood = false;

function Checksum(s) {
  var sum = 0;
  for (var i = 1; i <= Length(s); i++)
    sum = sum + Ord(s[i]);
  return IntToHex(sum % 256, 2);
}

function GetIOWizardType() { return 2; }
function GetIOList() { }
function GetProperty() { AddPropCategory("Manual Tags"); }
function GetDevicePopup() { AddDevicePopup("Trace Settings"); }
function GetUnitPopup() { AddUnitPopup("Tag Manager"); }

function GetDeviceInfo() {
  DevInfo.Values["Vendor"] = "Quorvista";
  DevInfo.Values["DeviceName"] = "Sample ASCII Manual";
  DevInfo.Values["Revision"] = "1.0";
  DevInfo.Values["SupportDevice1"] = "0";
}

function AvailableAddUnit(count) { return true; }

function CommDAQIORead(aUnit, index, count, unitName) {
  var channel = IntToStr(index);
  while (Length(channel) < 3)
    channel = "0" + channel;
  var body = IntToHex(StrToIntDef(unitName, 1), 2) + "RDD" + channel;
  var frame = "$" + body + "*" + Checksum(body) + "\r";
  var bytes = new Array();
  for (var i = 1; i <= Length(frame); i++)
    bytes[i - 1] = Ord(frame[i]);
  RxGood = false;
  SetCommWrite(aUnit, index, bytes, Length(frame), FrameTime, Timeout, Interval, 0);
  return RxGood;
}

function GetNextDAQIOIndex(aUnit, index) { return index + 1; }
function CommDAQIOWrite(aUnit, index, value, aWriteResult) { return false; }
function OnUnitPropChange(aUnit, propIndex, value, aWriteResult) { return crSuccess; }
function OnCommWriteStart(index) { }

function OnRxData(aUnit, data) {
  var c = Chr(data);
  if (c == "!")
    RxText = "";
  if (c != "\r") {
    RxText = Length(RxText) < 80 ? RxText + c : "";  // noise without an end is dropped
    return -1;
  }
  var star = Pos("*", RxText);
  if (Copy(RxText, 1, 1) != "!" || star == 0) {
    RxText = "";
    return -1;
  }
  var body = Copy(RxText, 2, star - 2);
  RxGood = Copy(RxText, star + 1, 2) == Checksum(body);
  RxText = "";
  var answer = Copy(body, 3, Length(body) - 2);
  if (RxGood && Copy(answer, 1, 2) == "RD")
    SetIODAQData(aUnit, StrToIntDef(Copy(answer, 4, 3), -1), StrToFloat(Copy(answer, 8, Length(answer))), 0, "", true);
  return 0;
}

function GetRxData() { return ""; }
function OnDAQStart(start, count, names) { }
function OnDevicePopupClick(tag) { }
function OnUnitPopupClick(tag) { return 0; }
function SetFrametime(ms) { FrameTime = ms; }
function SetIOInterval(ms) { Interval = ms; }
