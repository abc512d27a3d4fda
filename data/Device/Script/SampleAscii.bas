' SampleAscii (BasicScript): a device that speaks the sample ASCII protocol.
'
' Request  $SS<command>*CC<CR>   SS the station in two hex digits, CC the sum modulo 256 of the
'                                 bytes between $ and *, as two upper-case hex digits
' Reply    !SS<answer>*CC<CR>
' Commands RDbccc (read bank b, channel ccc), WRbccc=v (write), SF=n (filter), ST1 / ST0 (stream);
'          an unknown command is answered with ER.
'
' A unit's station is its name (1 when the name is no number).

Dim FrameTime As Integer = 40
Dim Interval As Integer = 1000
Dim Timeout As Integer = 500
Dim RxText As String = ""
Dim RxValue As String = ""
Dim RxGood As Boolean = False
Dim Stations As New TStringList

Const DefaultStation = 1
Const MaxLine = 80
Const FilterRow = 1
Const TimeoutRow = 2

' ---- the protocol

Function Checksum(s As String) As String
  Dim sum As Integer = 0
  Dim i As Integer
  For i = 1 To Length(s)
    sum = sum + Ord(Copy(s, i, 1))
  Next
  Return IntToHex(sum Mod 256, 2)
End Function

Function Digits3(n As Integer) As String
  Dim text As String = IntToStr(n)
  While Length(text) < 3
    text = "0" & text
  Wend
  Return text
End Function

' Bank and channel of each tag; -1: the tag is not read by request.
Function TagBank(index As Integer) As String
  If index = 3 Then
    Return "M"
  End If
  Return "D"
End Function

Function TagChannel(index As Integer) As Integer
  Select Case index
    Case 0
      Return 0
    Case 1
      Return 2
    Case 2
      Return 1
    Case 3
      Return 0
    Case 4
      Return 4
    Case 5
      Return 5
  End Select
  Return -1
End Function

Function TagOf(bank As String, channel As Integer) As Integer
  Dim i As Integer
  For i = 0 To 5
    If TagBank(i) = bank And TagChannel(i) = channel Then
      Return i
    End If
  Next
  Return -1
End Function

Function StationOf(aUnit As Integer) As Integer
  Return StrToIntDef(Stations.Values(IntToStr(aUnit)), DefaultStation)
End Function

Function ModeName(mode As Integer) As String
  Select Case mode
    Case 0
      Return "Stop"
    Case 1
      Return "Manual"
    Case 2
      Return "Auto"
  End Select
  Return ""
End Function

' The frame of a command to a station, handed to the transmit queue.
Function Send(aUnit As Integer, station As Integer, index As Integer, command As String, aWriteResult As Integer, isProperty As Boolean) As Boolean
  Dim body As String = IntToHex(station, 2) & command
  Dim frame As String = "$" & body & "*" & Checksum(body) & Chr(13)
  Dim bytes() As Integer
  Dim i As Integer
  SetLength(bytes, Length(frame))
  For i = 1 To Length(frame)
    bytes(i - 1) = Ord(Copy(frame, i, 1))
  Next
  If isProperty Then
    Return SetPropWrite(aUnit, index, bytes, Length(frame), FrameTime, Timeout, Interval, aWriteResult)
  End If
  Return SetCommWrite(aUnit, index, bytes, Length(frame), FrameTime, Timeout, Interval, aWriteResult, cwAddTx)
End Function

' A complete line: a reply to the request (0), or noise (-1).
Function LineDone(aUnit As Integer) As Integer
  Dim star As Integer = Pos("*", RxText)
  If Length(RxText) < 4 Or Copy(RxText, 1, 1) <> "!" Or star = 0 Then
    RxText = ""
    Return -1
  End If
  Dim body As String = Copy(RxText, 2, star - 2)
  Dim sum As String = Copy(RxText, star + 1, 2)
  RxText = ""
  Dim answer As String = Copy(body, 3, Length(body) - 2)
  RxGood = sum = Checksum(body)
  If Not RxGood Then
    _TRACE ICO_WARNING, "checksum error from station " & Copy(body, 1, 2)
    Return 0
  End If
  If answer = "ER" Then
    RxGood = False
    RxValue = "ER"
    Return 0
  End If
  Dim value As String = Copy(answer, Pos("=", answer) + 1, Length(answer))
  RxValue = value
  If Copy(answer, 1, 2) = "RD" Then
    Dim index As Integer = TagOf(Copy(answer, 3, 1), StrToIntDef(Copy(answer, 4, 3), -1))
    If index = 4 Then
      SetIODAQData aUnit, index, StrToFloat(value), -4, ModeName(StrToIntDef(value, -1)), True
    ElseIf index >= 0 Then
      SetIODAQData aUnit, index, StrToFloat(value), -4, "", True
    End If
  End If
  Return 0
End Function

' ---- what the device offers

Function GetIOWizardType() As Integer
  Return 0
End Function

Sub GetIOList()
  Dim t As Integer
  Add_DAQIO "Temperature", stAnalog, patFloat, srtRead, 1, -50, 150, "degC", "D000, wanders with time"
  Add_DAQIO "Pressure", stAnalog, patFloat, srtRead, 1, -100, 100, "bar", "D002"
  Add_DAQIO "Counter", stAnalog, patInt32, srtRead, 0, 0, 1000000, "", "D001, counts its reads"
  t = Add_DAQIO("Running", stDigital, patBool, srtRead, 0, 0, 1, "", "M000")
  SetIOListType t, "Off", 0
  SetIOListType t, "On", 1
  t = Add_DAQIO("Mode", stAnalog, patList, srtReadWrite, 0, 0, 2, "", "D004")
  SetIOListType t, "Stop", 0
  SetIOListType t, "Manual", 1
  SetIOListType t, "Auto", 2
  Add_DAQIO "Setpoint", stAnalog, patFloat, srtWrite, 1, 0, 500, "degC", "D005, written only"
End Sub

Sub GetProperty()
  Dim p As Integer
  AddPropCategory "Sample Device"
  p = AddPropList("Filter", stAnalog, patList, srtReadWrite, 0, 0, 9, "", "input filter of the station")
  SetPropListType p, "Off", 0
  SetPropListType p, "Low", 2
  SetPropListType p, "Medium", 5
  SetPropListType p, "High", 9
  p = AddPropList("Reply Timeout", stAnalog, patInt32, srtReadWrite, 0, 50, 5000, "msec", "wait for a reply")
  SetPropertyRange p, 0, 50, 5000, "msec"
  SetPropertyValue p, IntToStr(Timeout), 0, "msec"
End Sub

Sub GetDevicePopup()
  AddDevicePopup "Trace Settings"
End Sub

Sub GetUnitPopup()
  AddUnitPopup "Trace Station"
End Sub

Sub GetDeviceInfo()
  DevInfo.Values("Vendor") = "Quorvista"
  DevInfo.Values("DeviceName") = "Sample ASCII Device (Basic)"
  DevInfo.Values("CreateDate") = "2024.05.02"
  DevInfo.Values("FileCreation") = "2024.05.02"
  DevInfo.Values("ModifyDate") = "2024.06.11"
  DevInfo.Values("Descript") = "Stations of the sample ASCII protocol"
  DevInfo.Values("Revision") = "1.2"
  DevInfo.Values("MajorRev") = "1"
  DevInfo.Values("MinorRev") = "2"
  DevInfo.Values("SupportDeviceNum") = "2"
  DevInfo.Values("SupportDevice1") = "0"
  DevInfo.Values("SupportDevice2") = "1"
End Sub

Function AvailableAddUnit(count As Integer) As Boolean
  Return count < 16
End Function

' ---- reads and writes

Function CommDAQIORead(aUnit As Integer, index As Integer, count As Integer, unitName As String) As Boolean
  Stations.Values(IntToStr(aUnit)) = IntToStr(StrToIntDef(unitName, DefaultStation))
  If TagChannel(index) < 0 Then
    Return True
  End If
  RxGood = False
  Send aUnit, StationOf(aUnit), index, "RD" & TagBank(index) & Digits3(TagChannel(index)), 0, False
  Return RxGood
End Function

Function GetNextDAQIOIndex(aUnit As Integer, index As Integer) As Integer
  Return index + 1
End Function

Function CommDAQIOWrite(aUnit As Integer, index As Integer, value As Variant, aWriteResult As Integer) As Boolean
  If index <> 4 And index <> 5 Then
    Return False
  End If
  Send aUnit, StationOf(aUnit), index, "WR" & TagBank(index) & Digits3(TagChannel(index)) & "=" & FloatToStr(value), aWriteResult, False
  Return True
End Function

Function OnUnitPropChange(aUnit As Integer, propIndex As Integer, value As String, aWriteResult As Integer) As Integer
  If propIndex = FilterRow Then
    Send aUnit, StationOf(aUnit), propIndex, "SF=" & value, aWriteResult, True
  ElseIf propIndex = TimeoutRow Then
    Timeout = StrToIntDef(value, Timeout)
  End If
  Return crSuccess
End Function

Sub OnCommWriteStart(index As Integer)
  _TRACE ICO_NONE, "write start " & IntToStr(index)
End Sub

Sub OnPropWriteStart(index As Integer)
End Sub

Function OnRxData(aUnit As Integer, data As Variant) As Integer
  Dim c As String = Chr(data)
  If c = "!" Then
    RxText = ""
  End If
  If c = Chr(13) Then
    Return LineDone(aUnit)
  End If
  If Length(RxText) < MaxLine Then
    RxText = RxText & c
  Else
    RxText = "" ' noise without an end: dropped
  End If
  Return -1
End Function

Function GetRxData() As Variant
  Return RxValue
End Function

Sub OnDAQStart(start As Boolean, count As Integer, names As String)
End Sub

Sub OnDevicePopupClick(tag As Integer)
  _TRACE ICO_INFO, "frame time " & IntToStr(FrameTime) & ", interval " & IntToStr(Interval) & ", time-out " & IntToStr(Timeout)
End Sub

Function OnUnitPopupClick(tag As Integer) As Integer
  _TRACE ICO_INFO, "unit menu " & IntToStr(tag)
  Return 1
End Function

Sub SetFrametime(ms As Integer)
  FrameTime = ms
End Sub

Sub SetIOInterval(ms As Integer)
  Interval = ms
End Sub
