@ECHO OFF
REM The batch file PCBoard runs for a door. HOPGAT writes DORINFO1.DEF, then
REM the door runs, for errorlevels 0 and 3 only; then back to the board.
REM "IF ERRORLEVEL n" holds for n and every level above it: highest first.
REM 4 and up: 64 (an option HOPGAT does not take) and what DOS itself gives
REM when a program cannot start, such as 110 (no DPMI host found).
CD \PCB\DOORS\TRIVIA
HOPGAT
IF ERRORLEVEL 4 GOTO END
IF ERRORLEVEL 3 GOTO DOOR
IF ERRORLEVEL 1 GOTO END
:DOOR
TRIVIA
:END
CD \PCB
BOARD
