@echo off
rem Installs an OPOS Scanner device name for the Morvantix service object: an OPOS control
rem object's Open(NAME) then loads Morvantix.OPOS.ScannerSO. Needs the right to write
rem HKEY_LOCAL_MACHINE (an administrator's command prompt).
rem   add-device.cmd NAME
setlocal
set "NAME=%~1"
if not defined NAME goto usage
rem A backslash would make the name a path of several keys.
if not "%NAME:\=%"=="%NAME%" goto badname
reg add "HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\Scanner\%NAME%" /ve /t REG_SZ /d "Morvantix.OPOS.ScannerSO" /f >nul
if errorlevel 1 (
  echo add-device: could not write HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\Scanner\%NAME% 1>&2
  exit /b 1
)
echo Installed scanner device "%NAME%" for Morvantix.OPOS.ScannerSO.
exit /b 0

:usage
echo usage: add-device.cmd NAME 1>&2
exit /b 2

:badname
echo add-device: a device name cannot contain a backslash 1>&2
exit /b 2
