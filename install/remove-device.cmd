@echo off
rem Removes an OPOS Scanner device name that add-device.cmd installed.
rem   remove-device.cmd NAME
setlocal
set "NAME=%~1"
if not defined NAME goto usage
if not "%NAME:\=%"=="%NAME%" goto badname
reg query "HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\Scanner\%NAME%" >nul 2>&1
if errorlevel 1 (
  echo remove-device: no scanner device "%NAME%" is installed 1>&2
  exit /b 1
)
reg delete "HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\Scanner\%NAME%" /f >nul
if errorlevel 1 (
  echo remove-device: could not remove scanner device "%NAME%" 1>&2
  exit /b 1
)
echo Removed scanner device "%NAME%".
exit /b 0

:usage
echo usage: remove-device.cmd NAME 1>&2
exit /b 2

:badname
echo remove-device: a device name cannot contain a backslash 1>&2
exit /b 2
