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

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!getdllversion /productversion "${STAGE}/Tavoro.exe" TAVORO_V_
!define VERSION "${TAVORO_V_1}.${TAVORO_V_2}.${TAVORO_V_3}.${TAVORO_V_4}"
!define PUBLISHER "Tavoro"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavoro"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "tavoro"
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
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd
!macroend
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

Function .onInit
  ; One installer at a time: two writing the same files and keys would leave a mix.
  System::Call "kernel32::CreateMutexW(p 0, i 0, w 'TavoroSetupMutex') p .r0 ?e"
  Pop $1
  ${If} $1 = 183 ; ERROR_ALREADY_EXISTS
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(MSG_SETUP_RUNNING)" /SD IDOK
    Abort
  ${EndIf}
  !insertmacro REQUIRE_ADMIN
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Function un.onInit
  !insertmacro REQUIRE_ADMIN
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Tavoro" SecMain
  SectionIn RO
  Call QuitRunningInstance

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
SectionEnd

!macro RemoveOwnFeature FEATURE
  ReadRegDWORD $0 HKCU "${FEATURE_MARKS_KEY}" "${FEATURE}"
  ${If} $0 == 1
    DeleteRegValue HKCU "${FEATURE_KEY}\${FEATURE}" "Tavoro.exe"
  ${EndIf}
!macroend

Section "Uninstall"
  Call un.QuitRunningInstance

  ; Exactly what the installer put there; skins the user added keep the folders alive.
  Delete "$INSTDIR\Tavoro.exe"
  Delete "$INSTDIR\openurl.exe"
  Delete "$INSTDIR\config.ini"
  Delete "$INSTDIR\Skins\main.skin"
  Delete "$INSTDIR\Uninstall.exe"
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

  ; The browser control's settings the program wrote for itself under this user's key; a value
  ; somebody else set (the program then writes nothing and marks nothing) stays.
  !insertmacro RemoveOwnFeature FEATURE_BROWSER_EMULATION
  !insertmacro RemoveOwnFeature FEATURE_GPU_RENDERING
  DeleteRegKey HKCU "${FEATURE_MARKS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Tavoro\FeatureControl"
  DeleteRegKey /ifempty HKCU "Software\Tavoro"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
