// The names of the settings store's keys, one constant per key, so a typo
// fails to compile instead of silently reading a default. Keys beginning
// "usb_tr_" belong to the transfer page, "usb_ds_" to the device-set page.
#pragma once

namespace cfg {

// Each constant is a C++17 inline variable, so every file that includes this header shares one
// definition. Each value is its constant's name in lower case, and changing a value leaves
// anything already stored under the old key unread.
inline constexpr char LANGUAGE[] = "language";
inline constexpr char FUN_FACE[] = "fun_face";

// USB_TR_HEAD is the bare prefix that every other transfer-page key below begins with, not a key
// of its own, so a new transfer-page key should begin with it too.
inline constexpr char USB_TR_HEAD[] = "usb_tr_";
inline constexpr char USB_TR_DEVICE[] = "usb_tr_device";
inline constexpr char USB_TR_VID[] = "usb_tr_vid";
inline constexpr char USB_TR_PID[] = "usb_tr_pid";
inline constexpr char USB_TR_INTERFACE[] = "usb_tr_interface";
inline constexpr char USB_TR_CK_CONNECT[] = "usb_tr_ck_connect";
inline constexpr char USB_TR_OPEN_INFO[] = "usb_tr_open_info";
inline constexpr char USB_TR_VIEW_TIME[] = "usb_tr_view_time";
inline constexpr char USB_TR_LOG_SAVE[] = "usb_tr_log_save";
inline constexpr char USB_TR_LOG_DIR[] = "usb_tr_log_dir";
inline constexpr char USB_TR_TIDX[] = "usb_tr_tidx";
inline constexpr char USB_TR_TX_DATA[] = "usb_tr_tx_data";
inline constexpr char USB_TR_SHORT[] = "usb_tr_short";
inline constexpr char USB_TR_TX_HISTORY[] = "usb_tr_tx_history";

// USB_DS_HEAD is likewise the prefix shared by every device-set key below it. Each of the four
// USB_DS_SET_* value keys directly follows an _EN key with the same stem.
inline constexpr char USB_DS_HEAD[] = "usb_ds_";
inline constexpr char USB_DS_EN[] = "usb_ds_en";
inline constexpr char USB_DS_VID[] = "usb_ds_vid";
inline constexpr char USB_DS_PID[] = "usb_ds_pid";
inline constexpr char USB_DS_SET_VID_EN[] = "usb_ds_set_vid_en";
inline constexpr char USB_DS_SET_VID[] = "usb_ds_set_vid";
inline constexpr char USB_DS_SET_PID_EN[] = "usb_ds_set_pid_en";
inline constexpr char USB_DS_SET_PID[] = "usb_ds_set_pid";
inline constexpr char USB_DS_SET_PRODUCT_EN[] = "usb_ds_set_product_en";
inline constexpr char USB_DS_SET_PRODUCT[] = "usb_ds_set_product";
inline constexpr char USB_DS_SET_MANU_EN[] = "usb_ds_set_manu_en";
inline constexpr char USB_DS_SET_MANU[] = "usb_ds_set_manu";
inline constexpr char USB_DS_RF_EN[] = "usb_ds_rf_en";
inline constexpr char USB_DS_RF_FREQ[] = "usb_ds_rf_freq";
inline constexpr char USB_DS_RF_POWER[] = "usb_ds_rf_power";
inline constexpr char USB_DS_AUTO_EN[] = "usb_ds_auto_en";
inline constexpr char USB_DS_EXP_DEF[] = "usb_ds_exp_def";
inline constexpr char USB_DS_EXP_TITLE[] = "usb_ds_exp_title";

}  // namespace cfg
