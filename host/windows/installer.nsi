; The Windows installer: for the user alone, without administrator rights, into the user's programs
; folder, with a Start-menu shortcut and an entry in the user's list of installed programs.
; scripts/build-windows-installer.sh gives the defines: PRODUCT, VERSION, VERSION_NUMERIC,
; PUBLISHER, IDENTIFIER, PROGRAM (the quenlark.exe to install), ICON, OUTFILE.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; Held by every running copy of the program: see the program's single-instance guard.
!define RUNNING_MUTEX "${IDENTIFIER}-single-instance-mutex"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
; The language chosen at install is the uninstaller's too; the value goes with the key.
!define MUI_LANGDLL_REGISTRY_ROOT HKCU
!define MUI_LANGDLL_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MUI_LANGDLL_REGISTRY_VALUENAME "InstallerLanguage"
!define MUI_FINISHPAGE_RUN "$INSTDIR\quenlark.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.DataPage un.DataPageLeave
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"
!insertmacro MUI_RESERVEFILE_LANGDLL

LangString running ${LANG_ENGLISH} "${PRODUCT} is running. Close ${PRODUCT}, then choose Retry."
LangString running ${LANG_JAPANESE} "${PRODUCT} が実行中です。${PRODUCT} を閉じてから「再試行」を選んでください。"
LangString data_title ${LANG_ENGLISH} "Your data"
LangString data_title ${LANG_JAPANESE} "データ"
LangString data_subtitle ${LANG_ENGLISH} "Your study totals stay unless you choose to delete them."
LangString data_subtitle ${LANG_JAPANESE} "削除を選ばない限り、勉強時間の合計は残ります。"
LangString data_text ${LANG_ENGLISH} "Quenlark keeps your study totals, timer, settings and board in your data folder. Left there, a later install of Quenlark finds them again."
LangString data_text ${LANG_JAPANESE} "Quenlark は勉強時間の合計、タイマー、設定、ボードをデータ フォルダーに保存しています。残しておけば、あとで Quenlark をインストールし直したときにそのまま使えます。"
LangString data_box ${LANG_ENGLISH} "Also delete my data (it cannot be restored)"
LangString data_box ${LANG_JAPANESE} "データも削除する（元に戻せません）"

VIProductVersion "${VERSION_NUMERIC}"
VIFileVersion "${VERSION_NUMERIC}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright 2026 ${PRODUCT}"

; Stops the installer or uninstaller while the program runs: Windows cannot replace or delete a
; running program's file. Asks to close it and retry; a silent run fails instead.
!macro STOP_WHILE_RUNNING
  retry_running_check:
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      Goto program_running
    ${EndIf}
    ; A copy that holds no guard (one that failed to start) still holds its file.
    ${If} ${FileExists} "$INSTDIR\quenlark.exe"
      ClearErrors
      FileOpen $1 "$INSTDIR\quenlark.exe" a
      ${If} ${Errors}
        Goto program_running
      ${EndIf}
      FileClose $1
    ${EndIf}
    Goto program_not_running
  program_running:
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(running)" /SD IDCANCEL IDRETRY retry_running_check
    Abort
  program_not_running:
!macroend

Function .onInit
  !insertmacro MUI_LANGDLL_DISPLAY
  !insertmacro STOP_WHILE_RUNNING
FunctionEnd

Section "-Program"
  SetOutPath "$INSTDIR"
  File "/oname=quenlark.exe" "${PROGRAM}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${SHORTCUT}" "$INSTDIR\quenlark.exe" "" "$INSTDIR\quenlark.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\quenlark.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallerLanguage" $LANGUAGE
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
  !insertmacro MUI_UNGETLANGUAGE
  !insertmacro STOP_WHILE_RUNNING
FunctionEnd

Var data_box
; Ticked here, or never: a silent uninstall shows no page and keeps the data.
Var delete_data

Function un.DataPage
  !insertmacro MUI_HEADER_TEXT "$(data_title)" "$(data_subtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u "$(data_text)"
  Pop $0
  ${NSD_CreateCheckbox} 0 44u 100% 12u "$(data_box)"
  Pop $data_box
  ${If} $delete_data == ${BST_CHECKED}
    ${NSD_Check} $data_box
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function un.DataPageLeave
  ${NSD_GetState} $data_box $delete_data
FunctionEnd

Section "un.Program"
  Delete "$INSTDIR\quenlark.exe"
  Delete "$INSTDIR\uninstall.exe"
  ; Left when something else was put in it.
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  ${If} $delete_data == ${BST_CHECKED}
    RMDir /r "$APPDATA\${IDENTIFIER}"
    ; The browser's profile for the app window.
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  ${EndIf}
  ; Last, so that the entry in the list of programs goes only once the rest is done.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
