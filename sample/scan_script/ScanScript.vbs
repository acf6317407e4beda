' ScanScript.vbs: the smallest POS application written as a script, for the system's script host.
'
'   cscript //nologo ScanScript.vbs [DEVICENAME [STOPFILE]]
'
' Opens DEVICENAME (default "MorvantixScanner") through "OPOS.Scanner", claims, enables, and
' prints every label with its type, and the power state, until the file STOPFILE appears (or
' Ctrl+C without one). Then it reads the statistics document, releases and closes.
'
' Where the host binds events (WScript.CreateObject with a prefix, and WScript.Sleep to let them
' in) the control's events drive it. Where it does not (Wine's host has neither), it polls: a
' label has been delivered when DataEventEnabled reads false, and sits in ScanData, ScanDataLabel
' and ScanDataType until DataEventEnabled is set again. Without Sleep the polling never pauses.
'
' Exit code: 0 when every step succeeded, 1 when one failed, 2 when the control is missing.
Option Explicit

Const OPOS_SUCCESS = 0
Const OPOS_PN_ENABLED = 1

Dim deviceName, stopFile, files, scanner, canSleep, byEvents, lastPower, failed
deviceName = "MorvantixScanner"
stopFile = ""
If WScript.Arguments.Count > 0 Then deviceName = WScript.Arguments(0)
If WScript.Arguments.Count > 1 Then stopFile = WScript.Arguments(1)
Set files = CreateObject("Scripting.FileSystemObject")
failed = False
lastPower = -1

' A host that cannot pause cannot let events in either.
On Error Resume Next
WScript.Sleep 0
canSleep = (Err.Number = 0)
Err.Clear
byEvents = False
If canSleep Then
    Set scanner = WScript.CreateObject("OPOS.Scanner", "Scanner_")
    byEvents = (Err.Number = 0)
    Err.Clear
End If
If Not byEvents Then Set scanner = CreateObject("OPOS.Scanner")
If Err.Number <> 0 Then
    WScript.Echo "ScanScript: the OPOS Scanner control (""OPOS.Scanner"") is not installed: " & Err.Description
    WScript.Quit 2
End If
On Error GoTo 0

' Prints what a step gave; False when it failed.
Function Step(what, result)
    WScript.Echo what & ": " & result
    Step = (result = OPOS_SUCCESS)
    If Not Step Then failed = True
End Function

Sub PrintLabel()
    WScript.Echo "data: " & scanner.ScanData & " | label: " & scanner.ScanDataLabel & " | type: " & scanner.ScanDataType
End Sub

Sub PrintPowerWhenChanged()
    Dim power
    power = scanner.PowerState
    If power <> lastPower Then WScript.Echo "power: " & power
    lastPower = power
End Sub

' The events, where the host binds them.
Sub Scanner_DataEvent(Status)
    PrintLabel
    scanner.DataEventEnabled = True
End Sub

Sub Scanner_StatusUpdateEvent(Data)
    PrintPowerWhenChanged
End Sub

Sub Scanner_ErrorEvent(ResultCode, ResultCodeExtended, ErrorLocus, ErrorResponse)
    WScript.Echo "error: " & ResultCode & " extended " & ResultCodeExtended & " locus " & ErrorLocus
End Sub

Function StopAsked()
    StopAsked = False
    If stopFile <> "" Then StopAsked = files.FileExists(stopFile)
End Function

Sub Run()
    Dim document
    If Not Step("Open", scanner.Open(deviceName)) Then Exit Sub
    WScript.Echo "service object: " & scanner.ServiceObjectDescription
    If Step("ClaimDevice", scanner.ClaimDevice(1000)) Then
        scanner.PowerNotify = OPOS_PN_ENABLED
        scanner.DecodeData = True
        scanner.DeviceEnabled = True
        If Step("DeviceEnabled", scanner.ResultCode) Then
            scanner.DataEventEnabled = True
            PrintPowerWhenChanged
            If byEvents Then
                WScript.Echo "ready: events; scan labels"
            Else
                WScript.Echo "ready: polling; scan labels"
            End If
            Do Until StopAsked()
                If Not byEvents Then
                    If Not scanner.DataEventEnabled Then
                        PrintLabel
                        scanner.DataEventEnabled = True
                    End If
                    PrintPowerWhenChanged
                End If
                If canSleep Then WScript.Sleep 50
            Loop
            ' Passed by reference: the document comes back in the variable.
            document = ""
            If Step("RetrieveStatistics", scanner.RetrieveStatistics(document)) Then WScript.Echo document
            scanner.DeviceEnabled = False
        End If
        Step "ReleaseDevice", scanner.ReleaseDevice()
    End If
    Step "Close", scanner.Close()
End Sub

Run
If failed Then WScript.Quit 1
WScript.Quit 0
