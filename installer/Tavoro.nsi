; Tavoro's installer and uninstaller: a per-machine install to Program Files\Tavoro.
;
; scripts/package builds it from the x64 build. By hand:
;   makensis -DSTAGE=<folder> -DOUTDIR=<folder> installer/Tavoro.nsi
; where STAGE holds the stripped Tavoro.exe, openurl.exe and Skins/main.skin. The version comes
; from Tavoro.exe's own version resource (res/Tavoro.rc), so the setup file, its version record
; and the installed-programs entry can never disagree with the program.
;
; The file is UTF-8 with a byte-order mark: makensis reads the Chinese texts right on any system.

!ifndef STAGE
  !error "STAGE is not defined: pass -DSTAGE=<folder with Tavoro.exe, openurl.exe and Skins/main.skin>"
!endif
!ifndef OUTDIR
  !define OUTDIR "."
!endif

; The x86 stub cannot start where only 64-bit code runs, and the program is 64-bit anyway.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma
; A file that cannot be replaced or written fails the install (retry or cancel, and cancel in a
; silent run) rather than being skipped while the setup reports success.
AllowSkipFiles off

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!getdllversion /productversion "${STAGE}/Tavoro.exe" TAVORO_V_
!define VERSION "${TAVORO_V_1}.${TAVORO_V_2}.${TAVORO_V_3}.${TAVORO_V_4}"
!define PUBLISHER "Tavoro"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavoro"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "tavoro"
!define STARTUP_APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
; The browser control's settings for the program, and where the program marks the ones it
; wrote itself (a value per feature under a key named after the executable).
!define FEATURE_KEY "Software\Microsoft\Internet Explorer\Main\FeatureControl"
!define FEATURE_MARKS_KEY "Software\Tavoro\FeatureControl\Tavoro.exe"
; The running instance marks its main window with a property named after the executable.
!define INSTANCE_PROPERTY "Tavoro"
!define ID_TRAY_CLOSE 32777
!ifndef SYNCHRONIZE
  !define SYNCHRONIZE 0x00100000
!endif
!ifndef WAIT_OBJECT_0
  !define WAIT_OBJECT_0 0
!endif
!define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
; One setup or uninstall at a time on the whole machine, whoever runs it in whichever session.
!define SETUP_MUTEX "Global\TavoroSetupMutex"
; Exit codes beyond NSIS's own (0 done, 1 cancelled by the user, 2 aborted).
!define EXIT_SETUP_RUNNING 3
!define EXIT_FILES_REMAIN 4
; How long an instance asked to quit gets before the user is asked, in milliseconds.
!define QUIT_WAIT_MS 15000

Name "Tavoro"
OutFile "${OUTDIR}/Tavoro-Setup-${VERSION}.exe"
InstallDir "$PROGRAMFILES64\Tavoro"
; An upgrade goes where the installed copy is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tavoro ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

!define MUI_ICON "../res/Tavoro.ico"
!define MUI_UNICON "../res/Tavoro.ico"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The program speaks Simplified Chinese; so do its installer and uninstaller.
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString MSG_RUNNING ${LANG_SIMPCHINESE} "Tavoro 仍在运行，未能退出。$\r$\n$\r$\n请右键单击通知区域中的 Tavoro 图标，选择“关闭”，然后单击“重试”。"
LangString MSG_NOT_ADMIN ${LANG_SIMPCHINESE} "安装或卸载 Tavoro 需要管理员权限。"
LangString MSG_SETUP_RUNNING ${LANG_SIMPCHINESE} "Tavoro 安装程序已在运行。"
LangString MSG_CANNOT_REMOVE ${LANG_SIMPCHINESE} "无法删除文件，它可能正在使用中：$\r$\n$\r$\n"
LangString MSG_RUNNING_ELSEWHERE ${LANG_SIMPCHINESE} "Tavoro 仍在运行（可能在另一个用户的会话中）：$\r$\n$\r$\n"

; Whether QuitRunningInstance asked an instance to quit, and whether every one it asked was
; hidden in the tray: a silent upgrade starts the new program again the same way.
Var QuitAsked
Var QuitAllHidden

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "Tavoro"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "Tavoro 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "Copyright (C) 2024"

; Asks the running instance to quit the way its tray menu's close command does, and waits for
; its process to end, so its files can be replaced or removed. Windows refuses to overwrite a
; running executable; a hidden instance in the tray is found as well as a visible one.
!macro QUIT_RUNNING_INSTANCE un
Function ${un}QuitRunningInstance
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  ; A few rounds: a copy started while we look is marked a moment later.
  StrCpy $3 0
  ; Empty scans in a row: a walk of the window list can miss a window that changes places
  ; meanwhile, so only a second empty scan a moment later means none runs.
  StrCpy $4 0
  ${Do}
    StrCpy $0 0
    ${Do}
      System::Call "user32::FindWindowExW(p 0, p r0, p 0, p 0) p .r0"
      ${If} $0 P= 0
        ${ExitDo}
      ${EndIf}
      System::Call "user32::GetPropW(p r0, w '${INSTANCE_PROPERTY}') p .r1"
      ${If} $1 P<> 0
        ${ExitDo}
      ${EndIf}
    ${Loop}
    ${If} $0 P= 0
      IntOp $4 $4 + 1
      ${If} $4 >= 2
        ${ExitDo}
      ${EndIf}
      Sleep 200
      ${Continue}
    ${EndIf}
    StrCpy $4 0
    System::Call "user32::IsWindowVisible(p r0) i .r1"
    ${If} $QuitAsked != 1
      StrCpy $QuitAllHidden 1
    ${EndIf}
    StrCpy $QuitAsked 1
    ${IfThen} $1 <> 0 ${|} StrCpy $QuitAllHidden 0 ${|}
    StrCpy $1 0
    System::Call "user32::GetWindowThreadProcessId(p r0, *i 0 r1)"
    System::Call "kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p .r2"
    System::Call "user32::PostMessageW(p r0, i ${WM_COMMAND}, p ${ID_TRAY_CLOSE}, p 0)"
    ${If} $2 P<> 0
      System::Call "kernel32::WaitForSingleObject(p r2, i ${QUIT_WAIT_MS}) i .r1"
      System::Call "kernel32::CloseHandle(p r2)"
    ${Else}
      ; No handle to wait on: wait for the window to go instead.
      StrCpy $1 0
      ${Do}
        System::Call "user32::IsWindow(p r0) i .r2"
        ${If} $2 = 0
        ${OrIf} $1 >= ${QUIT_WAIT_MS}
          ${ExitDo}
        ${EndIf}
        Sleep 100
        IntOp $1 $1 + 100
      ${Loop}
      ${IfThen} $2 = 0 ${|} StrCpy $1 ${WAIT_OBJECT_0} ${|}
    ${EndIf}
    ${If} $1 <> ${WAIT_OBJECT_0}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(MSG_RUNNING)" /SD IDCANCEL IDRETRY retry
      Abort "$(MSG_RUNNING)"
    retry:
      StrCpy $3 0
    ${Else}
      IntOp $3 $3 + 1
    ${EndIf}
  ${LoopWhile} $3 < 5
  Call ${un}WaitForProgramProcesses
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
; A Tavoro.exe of the install folder that has no window this setup can find (another user's
; session, or one still starting) is found by its process image path: its end is waited for,
; then the user may retry or cancel (a silent run cancels).
!macro WAIT_FOR_PROGRAM_PROCESSES un
Function ${un}WaitForProgramProcesses
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  ; Room for 8192 process ids.
  System::Alloc 32768
  Pop $0
  ${Do}
    StrCpy $6 ""
    System::Call "kernel32::K32EnumProcesses(p r0, i 32768, *i 0 r1) i .r2"
    ${If} $2 <> 0
      IntOp $1 $1 / 4
      StrCpy $2 0
      ${DoWhile} $2 < $1
        IntOp $3 $2 * 4
        IntPtrOp $3 $0 + $3
        System::Call "*$3(i .r4)"
        System::Call "kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}|${SYNCHRONIZE}, i 0, i r4) p .r5"
        ${If} $5 P<> 0
          System::Call "kernel32::QueryFullProcessImageNameW(p r5, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i .r4"
          ; NSIS compares strings without regard to case, as Windows compares paths.
          ${If} $4 <> 0
          ${AndIf} $3 == "$INSTDIR\Tavoro.exe"
            System::Call "kernel32::WaitForSingleObject(p r5, i ${QUIT_WAIT_MS}) i .r4"
            ${IfThen} $4 <> ${WAIT_OBJECT_0} ${|} StrCpy $6 $3 ${|}
          ${EndIf}
          System::Call "kernel32::CloseHandle(p r5)"
        ${EndIf}
        ${If} $6 != ""
          ${ExitDo}
        ${EndIf}
        IntOp $2 $2 + 1
      ${Loop}
    ${EndIf}
    ${If} $6 == ""
      ${ExitDo}
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(MSG_RUNNING_ELSEWHERE)$6" /SD IDCANCEL IDRETRY`
      System::Free $0
      SetErrorLevel 2
      Abort "$(MSG_RUNNING_ELSEWHERE)$6"
    ${EndIf}
  ${Loop}
  System::Free $0
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM_PROCESSES ""
!insertmacro WAIT_FOR_PROGRAM_PROCESSES "un."
!insertmacro QUIT_RUNNING_INSTANCE ""
!insertmacro QUIT_RUNNING_INSTANCE "un."

!macro REQUIRE_ADMIN
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "$(MSG_NOT_ADMIN)" /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
!macroend

; One setup or uninstall at a time: two writing the same files and keys would leave a mix. The
; mutex is held until the process ends. Another session's setup, run by another account, may
; refuse this one access to its mutex: that too means one runs.
!macro ONE_SETUP_AT_A_TIME
  System::Call "kernel32::CreateMutexW(p 0, i 0, w '${SETUP_MUTEX}') p .r0 ?e"
  Pop $1
  ${If} $1 = 183 ; ERROR_ALREADY_EXISTS
  ${OrIf} $1 = 5 ; ERROR_ACCESS_DENIED
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(MSG_SETUP_RUNNING)" /SD IDOK
    SetErrorLevel ${EXIT_SETUP_RUNNING}
    Quit
  ${EndIf}
!macroend

Function .onInit
  !insertmacro ONE_SETUP_AT_A_TIME
  !insertmacro REQUIRE_ADMIN
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  !insertmacro ONE_SETUP_AT_A_TIME
  !insertmacro REQUIRE_ADMIN
  SetShellVarContext all
  SetRegView 64
FunctionEnd

; Starts the new program after a silent upgrade that had asked the old one to quit: hidden (-h)
; when every instance asked was hidden, visible otherwise. It starts as the user of the desktop
; with that user's own, unelevated rights (the shell's token, from its desktop window or its
; taskbar), not as this elevated setup: a program started elevated would run apart from the
; user's other programs and could not be reached by them, and under over-the-shoulder
; elevation it would be another account's. Where there is no shell to take the rights from, it
; starts from the setup only when the setup is not elevated itself; an elevated setup then
; leaves it to the user.
Function RestartProgram
  ${If} $QuitAsked != 1
    Return
  ${EndIf}
  StrCpy $1 '"$INSTDIR\Tavoro.exe"'
  ${If} $QuitAllHidden == 1
    StrCpy $1 "$1 -h"
  ${EndIf}
  StrCpy $0 0
  System::Call "user32::GetShellWindow() p .r2"
  ${If} $2 P= 0
    ; No desktop window of the shell (Wine's desktop has none): its taskbar's process then.
    FindWindow $2 "Shell_TrayWnd"
  ${EndIf}
  ${If} $2 P<> 0
    System::Call "user32::GetWindowThreadProcessId(p r2, *i 0 r3)"
    System::Call "kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i r3) p .r4"
    ${If} $4 P<> 0
      ; TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_QUERY
      System::Call "advapi32::OpenProcessToken(p r4, i 0xB, *p 0 r5) i .r6"
      ${If} $6 <> 0
        ; Those and TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_SESSIONID, as a primary token.
        System::Call "advapi32::DuplicateTokenEx(p r5, i 0x18B, p 0, i 2, i 1, *p 0 r7) i .r6"
        ${If} $6 <> 0
          ; STARTUPINFOW (104 bytes on x64, cb first) and PROCESS_INFORMATION, zeroed.
          System::Alloc 104
          Pop $8
          System::Call "*$8(i 104)"
          System::Alloc 24
          Pop $9
          System::Call "advapi32::CreateProcessWithTokenW(p r7, i 0, p 0, w r1, i 0, p 0, w '$INSTDIR', p r8, p r9) i .r0"
          ${If} $0 <> 0
            System::Call "*$9(p .r2, p .r3)"
            System::Call "kernel32::CloseHandle(p r2)"
            System::Call "kernel32::CloseHandle(p r3)"
          ${EndIf}
          System::Free $8
          System::Free $9
          System::Call "kernel32::CloseHandle(p r7)"
        ${EndIf}
        System::Call "kernel32::CloseHandle(p r5)"
      ${EndIf}
      System::Call "kernel32::CloseHandle(p r4)"
    ${EndIf}
  ${EndIf}
  ${If} $0 = 0
    ; TokenElevation (20): whether this setup runs elevated.
    StrCpy $3 1
    System::Call "kernel32::GetCurrentProcess() p .r4"
    System::Call "advapi32::OpenProcessToken(p r4, i 0x8, *p 0 r5) i .r6"
    ${If} $6 <> 0
      System::Call "advapi32::GetTokenInformation(p r5, i 20, *i 0 r3, i 4, *i 0) i .r6"
      ${IfThen} $6 = 0 ${|} StrCpy $3 1 ${|}
      System::Call "kernel32::CloseHandle(p r5)"
    ${EndIf}
    ${If} $3 = 0
      Exec $1
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Tavoro" SecMain
  SectionIn RO
  Call QuitRunningInstance
  ; Nothing of a failed copy may pass for success: the version record is written only after
  ; every file is in place.
  ClearErrors

  SetOutPath "$INSTDIR"
  File "${STAGE}/Tavoro.exe"
  File "${STAGE}/openurl.exe"
  ; The user's settings survive an upgrade; a first install names the bundled skin.
  SetOverwrite off
  File "config.ini"
  SetOverwrite on
  ; Only our own skin is replaced: skins the user added stay as they are.
  SetOutPath "$INSTDIR\Skins"
  File "${STAGE}/Skins/main.skin"

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ${If} ${Errors}
    SetErrorLevel 2
    Abort
  ${EndIf}
  CreateShortcut "$SMPROGRAMS\Tavoro.lnk" "$INSTDIR\Tavoro.exe" "" "$INSTDIR\Tavoro.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tavoro"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tavoro.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMajor" ${TAVORO_V_1}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VersionMinor" ${TAVORO_V_2}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"

  ${If} ${Silent}
    Call RestartProgram
  ${EndIf}
SectionEnd

!macro RemoveOwnFeature FEATURE
  ReadRegDWORD $0 HKCU "${FEATURE_MARKS_KEY}" "${FEATURE}"
  ${If} $0 == 1
    DeleteRegValue HKCU "${FEATURE_KEY}\${FEATURE}" "Tavoro.exe"
  ${EndIf}
!macroend

; Deletes one of our files; one that stays (in use, refused) lets the user retry or cancel, and
; a cancel (or a silent run) ends the uninstall with an exit code that says so.
!macro UN_DELETE FILE
  ${Do}
    Delete "${FILE}"
    ${IfNot} ${FileExists} "${FILE}"
      ${ExitDo}
    ${EndIf}
    ${IfNot} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(MSG_CANNOT_REMOVE)${FILE}" /SD IDCANCEL IDRETRY`
      SetErrorLevel ${EXIT_FILES_REMAIN}
      Abort "$(MSG_CANNOT_REMOVE)${FILE}"
    ${EndIf}
  ${Loop}
!macroend

Section "Uninstall"
  Call un.QuitRunningInstance

  ; Exactly what the installer put there; skins the user added keep the folders alive. A file
  ; that cannot be removed fails the uninstall before anything else goes, so the entry stays
  ; to uninstall again.
  !insertmacro UN_DELETE "$INSTDIR\Tavoro.exe"
  !insertmacro UN_DELETE "$INSTDIR\openurl.exe"
  !insertmacro UN_DELETE "$INSTDIR\config.ini"
  !insertmacro UN_DELETE "$INSTDIR\Skins\main.skin"
  !insertmacro UN_DELETE "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR\Skins"
  RMDir "$INSTDIR"

  Delete "$SMPROGRAMS\Tavoro.lnk"

  ; The program registers itself to run at log-on per machine, or per user where it may not
  ; write the machine's key. A 32-bit build would have written the machine's 32-bit view.
  DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  SetRegView 32
  DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
  SetRegView 64
  ; The program's run-at-log-on value disabled for a user, or per machine, in the system's
  ; start-up manager.
  DeleteRegValue HKLM "${STARTUP_APPROVED_KEY}" "${RUN_VALUE}"
  DeleteRegValue HKCU "${STARTUP_APPROVED_KEY}" "${RUN_VALUE}"

  ; The browser control's settings the program wrote for itself under this user's key; a value
  ; somebody else set (the program then writes nothing and marks nothing) stays.
  !insertmacro RemoveOwnFeature FEATURE_BROWSER_EMULATION
  !insertmacro RemoveOwnFeature FEATURE_GPU_RENDERING
  DeleteRegKey HKCU "${FEATURE_MARKS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Tavoro\FeatureControl"
  DeleteRegKey /ifempty HKCU "Software\Tavoro"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
