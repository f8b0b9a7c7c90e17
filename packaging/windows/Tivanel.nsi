; The Windows installer: Tivanel in Program Files with its DLLs and Qt plugins, a Start-menu
; entry, an entry in the installed programs with its uninstaller, and (when chosen) a start at
; sign-in for the user who installs. Built by make-packages, which passes:
;   VERSION      the program's version ("1.00")
;   FILES        an include file of the installed files: the whole content of the folder
;                make-packages was given (Tivanel.exe, DLLs, plugins), as File lines
;   UNFILES      the same list for the uninstaller (Delete and RMDir lines)
;   SIZE_KB      STAGE's size, shown in the installed programs
;   OUTFILE      the installer to write
;
; Command line, besides NSIS's own /S (silent) and /D=FOLDER (install folder, last):
;   /AUTOSTART   start Tivanel at sign-in; off unless asked, in silent installs too (the
;                component page offers it unticked)
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "Sections.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tivanel"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "Tivanel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tivanel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tivanel ${VERSION}"
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "Tivanel"
VIAddVersionKey /LANG=1033 "CompanyName" "Tivanel"
VIAddVersionKey /LANG=1033 "FileDescription" "Tivanel ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Tivanel"

!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\Tivanel.exe"
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Tivanel (required)" SecProgram
    SectionIn RO
    !include "${FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; For every user: the folder is the machine's.
    SetShellVarContext all
    CreateShortcut "$SMPROGRAMS\Tivanel.lnk" "$INSTDIR\Tivanel.exe" "" "$INSTDIR\Tivanel.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tivanel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Tivanel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tivanel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The Run key of the user who installs: with an administrator's account of its own, that is the
; administrator, not the person who signs in (then each person turns it on for themselves).
Section /o "Start Tivanel when I sign in" SecAutostart
    WriteRegStr HKCU "${RUN_KEY}" "Tivanel" '"$INSTDIR\Tivanel.exe"'
SectionEnd

Function .onInit
    SetRegView 64
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/AUTOSTART" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

; Removes what the installer put there and nothing else: the user's settings
; (%APPDATA%\Tivanel, or a Tivanel.ini written beside the program) stay, and so does the
; folder while it holds them.
Section "Uninstall"
    !include "${UNFILES}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"

    SetShellVarContext all
    Delete "$SMPROGRAMS\Tivanel.lnk"
    DeleteRegValue HKCU "${RUN_KEY}" "Tivanel"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
