; The QuilBSL installer for Windows (64-bit): per machine, into Program Files.
; Built by packaging/windows/build-installer, which passes:
;   VERSION  four numbers, 1.14.0.6     BINDIR  the folder with quilbsl.exe and quilbsl-cli.exe
;   DOCDIR   the licence texts (*.txt)  OUTFILE the installer to write
; The user's data folder (%APPDATA%\Quillon\QuilBSL: the log and the settings files waiting to go
; back onto a device) and the user's registry settings are never touched, neither on an upgrade
; nor on uninstall: the uninstaller removes only the files it installed.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin
; A file that can't be written ends the install with an error, also when silent (where NSIS
; would otherwise skip it quietly and report success with the old program left in place).
AllowSkipFiles off

!include MUI2.nsh
!include FileFunc.nsh
!include LogicLib.nsh

!define APP "QuilBSL"
!define PUBLISHER "Quillon Devices, Inc"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuilBSL"
!ifndef WINDOW_EXE
  !define WINDOW_EXE "quilbsl.exe"
!endif

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${APP} ${VERSION}"
; An installed version's folder wins over the default: an upgrade lands in place.
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "${UNINST_KEY}" "InstallLocation"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${APP} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "QuilBSL developers (MIT); Qt: LGPL-3.0, see licenses\"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\licenses"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show the licences"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A running program can be neither replaced nor removed: say so before anything changes, and end
; with an error when silent (or when the user cancels).
!macro RefuseWhileRunning un
  Function ${un}RefuseWhileRunning
    ${ForEach} $R1 1 2 + 1
      ${If} $R1 == 1
        StrCpy $R2 "${WINDOW_EXE}"
      ${Else}
        StrCpy $R2 "quilbsl-cli.exe"
      ${EndIf}
      ${DoWhile} ${FileExists} "$INSTDIR\$R2"
        ClearErrors
        FileOpen $R3 "$INSTDIR\$R2" a
        ${IfNot} ${Errors}
          FileClose $R3
          ${Break}
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
          "$R2 is running. Close every QuilBSL window and quilbsl-cli, then press Retry." \
          /SD IDCANCEL IDRETRY +3
        SetErrorLevel 3
        Quit
      ${Loop}
    ${Next}
  FunctionEnd
!macroend
!insertmacro RefuseWhileRunning ""
!insertmacro RefuseWhileRunning "un."

Function .onInit
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "QuilBSL" SecMain
  SectionIn RO
  Call RefuseWhileRunning
  SetOutPath "$INSTDIR"
  File "${BINDIR}\${WINDOW_EXE}"
  File "${BINDIR}\quilbsl-cli.exe"
  ; An older version's licence texts go first: the folder holds exactly this version's.
  Delete "$INSTDIR\licenses\*.txt"
  SetOutPath "$INSTDIR\licenses"
  File "${DOCDIR}\*.txt"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\${WINDOW_EXE}" "" "$INSTDIR\${WINDOW_EXE}" 0

  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${WINDOW_EXE},0"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  Call un.RefuseWhileRunning
  Delete "$SMPROGRAMS\${APP}.lnk"
  Delete "$INSTDIR\${WINDOW_EXE}"
  Delete "$INSTDIR\quilbsl-cli.exe"
  Delete "$INSTDIR\licenses\*.txt"
  RMDir "$INSTDIR\licenses"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever else lies there is not ours to remove.
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINST_KEY}"
SectionEnd
