// Resource identifiers, shared by the resource script and the code.
#pragma once

#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_QUILLAM_DIALOG 102
#define IDR_MAINFRAME 128
// The tray icon's tip: the program's name, so the icon can be told apart by hovering over it.
#define IDS_TRAYTIP 128
#define IDR_TRAYMENU 130
#define IDR_DEFAULTSKIN 200
#define IDC_EXPLORER1 1002
#define IDC_CAPTION_BUTTON_FIRST 1100

// System-menu command of the About item; system commands keep their low four bits clear.
#define IDM_ABOUTBOX 0x0010

#define ID_TRAY_RUNATSTARTUP 32774
#define ID_TRAY_OPENMAINPANEL 32776
#define ID_TRAY_CLOSE 32777
