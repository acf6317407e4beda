@echo off
rem Installs an OPOS Scanner device name for the Morvantix service object: an OPOS control
rem object's Open(NAME) then loads Morvantix.OPOS.ScannerSO. Needs the right to write
rem HKEY_LOCAL_MACHINE (an administrator's command prompt).
rem   add-device.cmd NAME [SERIALNUMBER [DEVICEPATH]]
rem SERIALNUMBER and DEVICEPATH pick that device name's scanner among several identical ones
rem (its SerialNumber and DevicePath settings); "" leaves one unset.
rem The name goes into both registry views, so that 32-bit and 64-bit applications find it; its
rem settings go into the 64-bit view, which the service objects of both bitnesses read.
setlocal
set "NAME=%~1"
set "SERIAL=%~2"
set "DEVPATH=%~3"
if not defined NAME goto usage
rem A backslash would make the name a path of several keys.
if not "%NAME:\=%"=="%NAME%" goto badname
rem A quote would end the value early; a trailing backslash would swallow its closing quote.
if defined SERIAL if not "%SERIAL:"=%"=="%SERIAL%" goto badvalue
if defined SERIAL if "%SERIAL:~-1%"=="\" goto badvalue
if defined DEVPATH if not "%DEVPATH:"=%"=="%DEVPATH%" goto badvalue
if defined DEVPATH if "%DEVPATH:~-1%"=="\" goto badvalue
set "KEY=HKLM\SOFTWARE\OLEforRetail\ServiceOPOS\Scanner\%NAME%"
reg add "%KEY%" /ve /t REG_SZ /d "Morvantix.OPOS.ScannerSO" /f /reg:64 >nul
if errorlevel 1 goto writefailed
reg add "%KEY%" /ve /t REG_SZ /d "Morvantix.OPOS.ScannerSO" /f /reg:32 >nul
if errorlevel 1 goto writefailed
if defined SERIAL (
  reg add "%KEY%" /v SerialNumber /t REG_SZ /d "%SERIAL%" /f /reg:64 >nul
  if errorlevel 1 goto writefailed
)
if defined DEVPATH (
  reg add "%KEY%" /v DevicePath /t REG_SZ /d "%DEVPATH%" /f /reg:64 >nul
  if errorlevel 1 goto writefailed
)
echo Installed scanner device "%NAME%" for Morvantix.OPOS.ScannerSO.
exit /b 0

:writefailed
echo add-device: could not write "%KEY%" 1>&2
exit /b 1

:usage
echo usage: add-device.cmd NAME [SERIALNUMBER [DEVICEPATH]] 1>&2
exit /b 2

:badname
echo add-device: a device name cannot contain a backslash 1>&2
exit /b 2

:badvalue
echo add-device: a serial number or device path cannot contain a quote or end with a backslash 1>&2
exit /b 2
