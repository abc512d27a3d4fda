// SampleAscii (C++Script): a device that speaks the sample ASCII protocol.
//
// Request  $SS<command>*CC<CR>   SS the station in two hex digits, CC the sum modulo 256 of the
//                                 bytes between $ and *, as two upper-case hex digits
// Reply    !SS<answer>*CC<CR>
// Commands RDbccc (read bank b, channel ccc), WRbccc=v (write), SF=n (filter), ST1 / ST0 (stream);
//          an unknown command is answered with ER.
//
// A unit's station is its name (1 when the name is no number).

int FrameTime = 40;
int Interval = 1000;
int Timeout = 500;
string RxText = "";   // the reply being received
string RxValue = "";  // what the last reply answered: a value, or OK
bool RxGood = false;  // the last reply passed its checksum and answered the request
TStringList *Stations;

const int DefaultStation = 1;
const int MaxLine = 80;
const int FilterRow = 1;
const int TimeoutRow = 2;

// ---- the protocol

string Checksum(string s) {
  int sum = 0;
  for (int i = 1; i <= Length(s); i++)
    sum = sum + s[i];   // a text's element is its byte's code in C++Script
  return IntToHex(sum % 256, 2);
}

string Digits3(int n) {
  string text = IntToStr(n);
  while (Length(text) < 3)
    text = "0" + text;
  return text;
}

// Bank and channel of each tag; -1: the tag is not read by request.
string TagBank(int index) {
  if (index == 3)
    return "M";
  return "D";
}

int TagChannel(int index) {
  switch (index) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 1;
    case 3: return 0;
    case 4: return 4;
    case 5: return 5;
    default: return -1;
  }
}

int TagOf(string bank, int channel) {
  for (int i = 0; i <= 5; i++)
    if (TagBank(i) == bank && TagChannel(i) == channel)
      return i;
  return -1;
}

int StationOf(int aUnit) {
  return StrToIntDef(Stations.Values[IntToStr(aUnit)], DefaultStation);
}

string ModeName(int mode) {
  switch (mode) {
    case 0: return "Stop";
    case 1: return "Manual";
    case 2: return "Auto";
  }
  return "";
}

// The frame of a command to a station, handed to the transmit queue.
bool Send(int aUnit, int station, int index, string command, int aWriteResult, bool isProperty) {
  string body = IntToHex(station, 2) + command;
  string frame = "$" + body + "*" + Checksum(body) + "\r";
  int bytes[];
  SetLength(bytes, Length(frame));
  for (int i = 1; i <= Length(frame); i++)
    bytes[i - 1] = frame[i];
  if (isProperty)
    return SetPropWrite(aUnit, index, bytes, Length(frame), FrameTime, Timeout, Interval, aWriteResult);
  return SetCommWrite(aUnit, index, bytes, Length(frame), FrameTime, Timeout, Interval, aWriteResult, cwAddTx);
}

// A complete line: a reply to the request (0), or noise (-1).
int LineDone(int aUnit) {
  int star = Pos("*", RxText);
  if (Length(RxText) < 4 || Copy(RxText, 1, 1) != "!" || star == 0) {
    RxText = "";
    return -1;
  }
  string body = Copy(RxText, 2, star - 2);
  string sum = Copy(RxText, star + 1, 2);
  RxText = "";
  string answer = Copy(body, 3, Length(body) - 2);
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
  string value = Copy(answer, Pos("=", answer) + 1, Length(answer));
  RxValue = value;
  if (Copy(answer, 1, 2) == "RD") {
    int index = TagOf(Copy(answer, 3, 1), StrToIntDef(Copy(answer, 4, 3), -1));
    if (index == 4)
      SetIODAQData(aUnit, index, StrToFloat(value), -4, ModeName(StrToIntDef(value, -1)), true);
    else if (index >= 0)
      SetIODAQData(aUnit, index, StrToFloat(value), -4, "", true);
  }
  return 0;
}

// ---- what the device offers

int GetIOWizardType() {
  return 0;
}

void GetIOList() {
  Add_DAQIO("Temperature", stAnalog, patFloat, srtRead, 1, -50, 150, "degC", "D000, wanders with time");
  Add_DAQIO("Pressure", stAnalog, patFloat, srtRead, 1, -100, 100, "bar", "D002");
  Add_DAQIO("Counter", stAnalog, patInt32, srtRead, 0, 0, 1000000, "", "D001, counts its reads");
  int t = Add_DAQIO("Running", stDigital, patBool, srtRead, 0, 0, 1, "", "M000");
  SetIOListType(t, "Off", 0);
  SetIOListType(t, "On", 1);
  t = Add_DAQIO("Mode", stAnalog, patList, srtReadWrite, 0, 0, 2, "", "D004");
  SetIOListType(t, "Stop", 0);
  SetIOListType(t, "Manual", 1);
  SetIOListType(t, "Auto", 2);
  Add_DAQIO("Setpoint", stAnalog, patFloat, srtWrite, 1, 0, 500, "degC", "D005, written only");
}

void GetProperty() {
  AddPropCategory("Sample Device");
  int p = AddPropList("Filter", stAnalog, patList, srtReadWrite, 0, 0, 9, "", "input filter of the station");
  SetPropListType(p, "Off", 0);
  SetPropListType(p, "Low", 2);
  SetPropListType(p, "Medium", 5);
  SetPropListType(p, "High", 9);
  p = AddPropList("Reply Timeout", stAnalog, patInt32, srtReadWrite, 0, 50, 5000, "msec", "wait for a reply");
  SetPropertyRange(p, 0, 50, 5000, "msec");
  SetPropertyValue(p, IntToStr(Timeout), 0, "msec");
}

void GetDevicePopup() {
  AddDevicePopup("Trace Settings");
}

void GetUnitPopup() {
  AddUnitPopup("Trace Station");
}

void GetDeviceInfo() {
  DevInfo.Values["Vendor"] = "Quorvista";
  DevInfo.Values["DeviceName"] = "Sample ASCII Device (C++)";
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

bool AvailableAddUnit(int count) {
  return count < 16;
}

// ---- reads and writes

bool CommDAQIORead(int aUnit, int index, int count, string unitName) {
  Stations.Values[IntToStr(aUnit)] = IntToStr(StrToIntDef(unitName, DefaultStation));
  if (TagChannel(index) < 0)
    return true;
  RxGood = false;
  Send(aUnit, StationOf(aUnit), index, "RD" + TagBank(index) + Digits3(TagChannel(index)), 0, false);
  return RxGood;
}

int GetNextDAQIOIndex(int aUnit, int index) {
  return index + 1;
}

bool CommDAQIOWrite(int aUnit, int index, Variant value, int aWriteResult) {
  if (index != 4 && index != 5)
    return false;
  Send(aUnit, StationOf(aUnit), index, "WR" + TagBank(index) + Digits3(TagChannel(index)) + "=" + FloatToStr(value),
       aWriteResult, false);
  return true;
}

int OnUnitPropChange(int aUnit, int propIndex, string value, int aWriteResult) {
  if (propIndex == FilterRow)
    Send(aUnit, StationOf(aUnit), propIndex, "SF=" + value, aWriteResult, true);
  else if (propIndex == TimeoutRow)
    Timeout = StrToIntDef(value, Timeout);
  return crSuccess;
}

void OnCommWriteStart(int index) {
  _TRACE(ICO_NONE, "write start " + IntToStr(index));
}

void OnPropWriteStart(int index) {
}

int OnRxData(int aUnit, Variant data) {
  string c = Chr(data);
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

Variant GetRxData() {
  return RxValue;
}

void OnDAQStart(bool start, int count, string names) {
}

void OnDevicePopupClick(int tag) {
  _TRACE(ICO_INFO, "frame time " + IntToStr(FrameTime) + ", interval " + IntToStr(Interval) + ", time-out " +
         IntToStr(Timeout));
}

int OnUnitPopupClick(int tag) {
  _TRACE(ICO_INFO, "unit menu " + IntToStr(tag));
  return 1;
}

void SetFrametime(int ms) {
  FrameTime = ms;
}

void SetIOInterval(int ms) {
  Interval = ms;
}

Stations = new TStringList;
