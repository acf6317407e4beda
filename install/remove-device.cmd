@echo off
rem Removes an OPOS Scanner device name that add-device.cmd installed, from both registry views.
rem   remove-device.cmd NAME
setlocal
set "NAME=%~1"
if not defined NAME goto usage
if not "%NAME:\=%"=="%NAME%" goto badname
set "KEY=HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\Scanner\%NAME%"
set FOUND=
for %%V in (64 32) do (
  reg query "%KEY%" /reg:%%V >nul 2>&1
  if not errorlevel 1 (
    set FOUND=1
    reg delete "%KEY%" /f /reg:%%V >nul
    if errorlevel 1 (
      echo remove-device: could not remove scanner device "%NAME%" 1>&2
      exit /b 1
    )
  )
)
if not defined FOUND (
  echo remove-device: no scanner device "%NAME%" is installed 1>&2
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
