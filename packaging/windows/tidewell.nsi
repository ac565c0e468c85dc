; The per-user Windows installer of Tidewell, made on Linux with NSIS's makensis by the build
; (packaging/windows/CMakeLists.txt), which passes the program's identity and files as defines:
;
;   PRODUCT_NAME PUBLISHER IDENTIFIER URL_SCHEME VERSION  from src/core/config/identity.h and the
;                                                         project's version
;   RUNTIME_DOWNLOAD_URL                                  from src/core/web_view/runtime.h
;   EXE_NAME EXE_FILE LOADER_FILE TOAST_ICON_FILE         what it packs
;   ICON_FILE OUT_FILE                                    its own icon and where it writes
;
; It installs for the user who runs it, with no administrator rights and nothing written outside
; that user's profile and registry hive. Switches, besides NSIS's own /S (silent) and /D=folder:
;
;   uninstall.exe /REMOVEDATA   also removes the user's data (sign-in, cache, window size), which an
;                               uninstall otherwise keeps; the interactive uninstaller offers it as
;                               a checkbox, unticked.
;
; A silent install writes what it would have shown (the WebView2 runtime's absence) to its standard
; output: `Tidewell-<version>-setup.exe /S > setup.log` keeps it.

Unicode true
; tidewell.exe is a 64-bit program, and a 64-bit installer sees the registry and the folders as it
; does (no WOW64 redirection to think of).
Target amd64-unicode
ManifestSupportedOS all
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${IDENTIFIER}"
!define UNINSTALLER "uninstall.exe"
; The shortcut sits in the user's Programs folder itself, as Windows's own guidance has it for a
; program with one entry point.
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
; The WebView2 runtime's client id in EdgeUpdate's registration, the same for every channel of
; the Evergreen runtime, per machine (under WOW6432Node on 64-bit Windows) or per user.
!define RUNTIME_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT_NAME}"
; An update goes where the last install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT_NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright ${PUBLISHER}. All rights reserved."

!define MUI_ICON "${ICON_FILE}"
!define MUI_UNICON "${ICON_FILE}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE_NAME}"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
; The uninstaller's components are the program (always) and the user's data (only when ticked).
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; 1 when the install found no WebView2 runtime.
Var RuntimeMissing

; Without the runtime the program would only say so again: the finish page does not offer to start
; it ticked.
Function FinishShow
  ${If} $RuntimeMissing == 1
    ${NSD_Uncheck} $mui.FinishPage.Run
  ${EndIf}
FunctionEnd

; The details list shows nothing in a silent install, so a note also goes to standard output, where
; one started with its output redirected keeps it. Without a standard output the write fails and is
; of no consequence. The text is ASCII; the System plugin's `m` passes it as 8-bit text.
Function WriteNote
  Exch $0
  Push $1
  Push $2
  DetailPrint "$0"
  StrCpy $0 "$0$\r$\n"
  StrLen $2 $0
  System::Call 'kernel32::GetStdHandle(i -11) p .r1'
  System::Call 'kernel32::WriteFile(p r1, m r0, i r2, *i 0, p 0)'
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; The version of the WebView2 runtime registered for the machine or for this user, in $0; empty
; when neither names one. EdgeUpdate leaves "pv" at 0.0.0.0 or empty after the runtime's removal.
Function RuntimeVersion
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${RUNTIME_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${RUNTIME_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == "0.0.0.0"
    StrCpy $0 ""
  ${EndIf}
FunctionEnd

; A running Tidewell holds its program and the loader open, so neither could be replaced or
; removed. It is asked to close through its window (WM_CLOSE, as when the user closes it, so its
; window state is saved) and waited for until both files can be written. When it does not end, the
; user is asked to close it and retry; a silent run ends with status 2. Either way NSIS's own
; "Error opening file for writing" never shows. MAIN_WINDOW_CLASS is the class web_window.cpp
; registers.
!define MAIN_WINDOW_CLASS "tidewell.MainWindow"
!macro CLOSE_RUNNING UN
Function ${UN}CloseRunning
  StrCpy $R1 0
  ${Do}
    FindWindow $R0 "${MAIN_WINDOW_CLASS}"
    ${If} $R0 <> 0
      SendMessage $R0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
    ${EndIf}
    StrCpy $R2 1
    ${ForEach} $R3 0 1 + 1
      ${If} $R3 == 0
        StrCpy $R4 "$INSTDIR\${EXE_NAME}"
      ${Else}
        StrCpy $R4 "$INSTDIR\WebView2Loader.dll"
      ${EndIf}
      ${If} ${FileExists} $R4
        ClearErrors
        FileOpen $R5 $R4 a
        ${If} ${Errors}
          StrCpy $R2 0
        ${Else}
          FileClose $R5
        ${EndIf}
      ${EndIf}
    ${Next}
    ${If} $R2 == 1
    ${AndIf} $R0 == 0
      Return
    ${EndIf}
    IntOp $R1 $R1 + 1
    ; 30 seconds, a quarter of a second at a time.
    ${If} $R1 >= 120
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${PRODUCT_NAME} is still running, so its files cannot be changed.$\r$\n$\r$\nClose ${PRODUCT_NAME}, then choose Retry." /SD IDCANCEL IDRETRY again
      SetErrorLevel 2
      Quit
      again:
      StrCpy $R1 0
    ${EndIf}
    Sleep 250
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING ""
!insertmacro CLOSE_RUNNING "un."

Section "${PRODUCT_NAME}"
  SetOutPath "$INSTDIR"
  Call CloseRunning
  File "/oname=${EXE_NAME}" "${EXE_FILE}"
  ; tidewell.exe loads the loader from its own folder only. The MinGW run time is linked into the
  ; program, which needs no other DLL but the system's.
  File "/oname=WebView2Loader.dll" "${LOADER_FILE}"
  ; The picture toast notifications show, which the program registers by its path beside it.
  File "/oname=tidewell.png" "${TOAST_ICON_FILE}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\${EXE_NAME}" "" "$INSTDIR\${EXE_NAME}" 0
  ; Where toast notifications need the shortcut to carry the program's application user model ID
  ; (System.AppUserModel.ID, set through the shortcut's IPropertyStore), it is set here, on
  ; "${SHORTCUT}", to the same ID the program gives its process. The program registers the ID for
  ; the user itself at start-up, so the shortcut does not carry it yet.

  ; The entry in the user's list of programs (Settings > Apps, Programs and Features).
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE_NAME},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; In KiB, as the list shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; The program cannot start without the runtime, which is Microsoft's to install; the install
  ; goes on all the same, so the program is there once the runtime is.
  Call RuntimeVersion
  ${If} $0 == ""
    StrCpy $RuntimeMissing 1
    Push "${PRODUCT_NAME} needs the Microsoft Edge WebView2 Runtime, which is not installed. The runtime comes from Microsoft: Windows 11 includes it, Windows Update installs it, and its installers are at ${RUNTIME_DOWNLOAD_URL}"
    Call WriteNote
    MessageBox MB_OK|MB_ICONEXCLAMATION "${PRODUCT_NAME} is installed, but it needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\nThe runtime comes from Microsoft: Windows 11 includes it, Windows Update installs it, and its installers are at ${RUNTIME_DOWNLOAD_URL}" /SD IDOK
  ${Else}
    DetailPrint "Microsoft Edge WebView2 Runtime $0 is installed."
  ${EndIf}
SectionEnd

Section "un.${PRODUCT_NAME}" SectionProgram
  SectionIn RO
  ; Only the files the installer put there: anything else the user left in the folder stays, and
  ; so does the folder then.
  Call un.CloseRunning
  Delete "$INSTDIR\${EXE_NAME}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\tidewell.png"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"

  ; What the program registers for the user at run time. The tidewell:// scheme goes only when it
  ; opens this install's program: another install of Tidewell may own it now.
  ReadRegStr $0 HKCU "Software\Classes\${URL_SCHEME}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\${EXE_NAME}" "%1"'
    DeleteRegKey HKCU "Software\Classes\${URL_SCHEME}"
  ${EndIf}
  DeleteRegKey HKCU "Software\Classes\AppUserModelId\${IDENTIFIER}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; The user's data: the web view's profile (sign-in, cookies, cache) under <LocalAppData>\<product>
; and the remembered window under <LocalAppData>\<identifier>. Kept unless asked, so a reinstall
; finds the user signed in.
Section /o "un.Your ${PRODUCT_NAME} data (sign-in, cache, window size)" SectionData
  ; Without the known folder the paths would name folders at the root of the drive.
  ${If} $LOCALAPPDATA != ""
    RMDir /r "$LOCALAPPDATA\${PRODUCT_NAME}"
    RMDir /r "$LOCALAPPDATA\${IDENTIFIER}"
  ${EndIf}
SectionEnd

Function un.onInit
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVEDATA" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionData}
  ${EndIf}
FunctionEnd
