// ScanScript.js: the life of ScanScript.vbs in JScript, polling (see there).
//
//   cscript //nologo ScanScript.js [DEVICENAME [STOPFILE]]
//
// JScript passes every argument by value: RetrieveStatistics runs and its result code comes
// back, but the document it writes into its by-reference parameter does not reach the script.
// Exit code: 0 when every step succeeded, 1 when one failed, 2 when the control is missing.
var OPOS_SUCCESS = 0;
var OPOS_PN_ENABLED = 1;

var deviceName = WScript.Arguments.Count() > 0 ? WScript.Arguments(0) : "MorvantixScanner";
var stopFile = WScript.Arguments.Count() > 1 ? WScript.Arguments(1) : "";
var files = new ActiveXObject("Scripting.FileSystemObject");
var failed = false;
var lastPower = -1;
var canSleep = true;
try {
    WScript.Sleep(0);
} catch (e) {
    canSleep = false;
}

var scanner;
try {
    scanner = new ActiveXObject("OPOS.Scanner");
} catch (e) {
    WScript.Echo("ScanScript: the OPOS Scanner control (\"OPOS.Scanner\") is not installed: " + e.message);
    WScript.Quit(2);
}

function step(what, result) {
    WScript.Echo(what + ": " + result);
    if (result != OPOS_SUCCESS) failed = true;
    return result == OPOS_SUCCESS;
}

function printPowerWhenChanged() {
    var power = scanner.PowerState;
    if (power != lastPower) WScript.Echo("power: " + power);
    lastPower = power;
}

function stopAsked() {
    return stopFile != "" && files.FileExists(stopFile);
}

function run() {
    if (!step("Open", scanner.Open(deviceName))) return;
    WScript.Echo("service object: " + scanner.ServiceObjectDescription);
    if (step("ClaimDevice", scanner.ClaimDevice(1000))) {
        scanner.PowerNotify = OPOS_PN_ENABLED;
        scanner.DecodeData = true;
        scanner.DeviceEnabled = true;
        if (step("DeviceEnabled", scanner.ResultCode)) {
            scanner.DataEventEnabled = true;
            printPowerWhenChanged();
            WScript.Echo("ready: polling; scan labels");
            while (!stopAsked()) {
                if (!scanner.DataEventEnabled) {
                    WScript.Echo("data: " + scanner.ScanData + " | label: " + scanner.ScanDataLabel + " | type: " +
                                 scanner.ScanDataType);
                    scanner.DataEventEnabled = true;
                }
                printPowerWhenChanged();
                if (canSleep) WScript.Sleep(50);
            }
            step("RetrieveStatistics", scanner.RetrieveStatistics(""));
            scanner.DeviceEnabled = false;
        }
        step("ReleaseDevice", scanner.ReleaseDevice());
    }
    step("Close", scanner.Close());
}

run();
WScript.Quit(failed ? 1 : 0);
