; Setup program of the Windows saver. It puts Lunmere.scr into the system folder, where
; Screen Saver Settings lists it, with its Lunmere\ data folder beside it, where the saver
; looks for its data; the uninstaller goes to Program Files\Lunmere and is registered in
; "Apps & features". tools/make-setup.sh runs makensis with these definitions:
;   VERSION  x.y.z             OUTFILE  the setup program to write
;   SCR      path of Lunmere.scr
;   FILES    generated include: the InstallData and RemoveData macros for the data folder
;            and SIZE_KB, the installed size
;   ICON     the saver's icon
;
; Command line (besides NSIS's own /S and /D=):
;   /SETSAVER  in a silent install: make Lunmere the current user's screen saver
;              (the interactive install offers it, ticked)

Unicode true
; The saver is 64-bit, and so is the setup program: it sees the real System32 and the
; 64-bit registry without redirection, and 32-bit Windows refuses to start it at all.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lunmere"
!define DESKTOP_KEY "Control Panel\Desktop"
!define SPI_SETSCREENSAVEACTIVE 17
!define SPIF_UPDATE_AND_BROADCAST 3

Name "Lunmere"
Caption "Lunmere ${VERSION} Setup"
UninstallCaption "Lunmere ${VERSION} Uninstall"
OutFile "${OUTFILE}"
; Only the uninstaller lives here; the saver itself has its fixed place in $SYSDIR.
InstallDir "$PROGRAMFILES64\Lunmere"
BrandingText "Lunmere ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "Lunmere"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "Lunmere ${VERSION} Setup (64-bit Windows)"
VIAddVersionKey /LANG=1033 CompanyName "Lunmere"
VIAddVersionKey /LANG=1033 LegalCopyright "Lunmere authors"
VIAddVersionKey /LANG=1033 OriginalFilename "Lunmere-${VERSION}-setup.exe"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "Setup will install the Lunmere ${VERSION} screen saver, a 3D night scene with music and night sounds, for all users of this computer.$\r$\n$\r$\nIt needs 64-bit Windows and administrator rights.$\r$\n$\r$\n$_CLICK"
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_TEXT "Lunmere is installed. Screen Saver Settings lists it as $\"Lunmere$\".$\r$\n$\r$\nTo remove it, use $\"Apps & features$\" (or $\"Programs and Features$\")."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open Screen Saver Settings"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenScreenSaverSettings
!define MUI_FINISHPAGE_RUN_NOTCHECKED

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Lunmere screen saver" SecSaver
  SectionIn RO
  SetOutPath "$SYSDIR"
  File "/oname=Lunmere.scr" "${SCR}"
  !insertmacro InstallData
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; One fixed key: installing again, or over an earlier version, keeps one entry.
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayName "Lunmere"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" Publisher "Lunmere authors"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayIcon "$SYSDIR\Lunmere.scr,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" EstimatedSize ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoRepair 1
SectionEnd

Section "Use Lunmere as my screen saver" SecUseIt
  WriteRegStr HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE" "$SYSDIR\Lunmere.scr"
  ; Turns the screen saver on, in the registry and for the running session.
  System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 1, p 0, i ${SPIF_UPDATE_AND_BROADCAST})'
  WriteRegStr HKCU "${DESKTOP_KEY}" ScreenSaveActive "1"
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSaver} "The screen saver and its pictures, models and sounds, in the Windows system folder."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUseIt} "Makes Lunmere your screen saver and turns the screen saver on."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "Lunmere is installed for all users: please run this setup as an administrator." /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}

  ; A silent install leaves the user's screen saver alone unless asked to set it.
  ${If} ${Silent}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/SETSAVER" $1
    ${If} ${Errors}
    ${OrIf} $1 != ""
      SectionSetFlags ${SecUseIt} 0
    ${EndIf}
  ${EndIf}

  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" DisplayVersion
  ${If} $0 != ""
    ${VersionCompare} $0 "${VERSION}" $1
    ${If} $1 == 1
      MessageBox MB_ICONSTOP "Lunmere $0 is installed, which is newer than this setup (${VERSION}). Setup leaves it as it is." /SD IDOK
      SetErrorLevel 3
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function OpenScreenSaverSettings
  Exec '"$SYSDIR\control.exe" desk.cpl,,@screensaver'
FunctionEnd

Function un.onInit
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_ICONSTOP "Please remove Lunmere as an administrator." /SD IDOK
    SetErrorLevel 5
    Quit
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ; The user's screen saver goes back to none only while it is still this one.
  ReadRegStr $0 HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
  GetFullPathName /SHORT $1 "$SYSDIR\Lunmere.scr"
  ${If} $0 != ""
    ${If} $0 == "$SYSDIR\Lunmere.scr"
    ${OrIf} $0 == $1
      DeleteRegValue HKCU "${DESKTOP_KEY}" "SCRNSAVE.EXE"
      System::Call 'user32::SystemParametersInfoW(i ${SPI_SETSCREENSAVEACTIVE}, i 0, p 0, i ${SPIF_UPDATE_AND_BROADCAST})'
      WriteRegStr HKCU "${DESKTOP_KEY}" ScreenSaveActive "0"
    ${EndIf}
  ${EndIf}

  Delete /REBOOTOK "$SYSDIR\Lunmere.scr"
  !insertmacro RemoveData
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
