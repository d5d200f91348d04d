// The settings keys of the transfer page, all with the head "usb_tr_".
#pragma once

namespace trans_keys {

// The shared prefix; every key below begins with it.
inline constexpr const char kHead[] = "usb_tr_";
inline constexpr const char kDevice[] = "usb_tr_device";
inline constexpr const char kVid[] = "usb_tr_vid";
inline constexpr const char kPid[] = "usb_tr_pid";
inline constexpr const char kInterface[] = "usb_tr_interface";
inline constexpr const char kCheckConnect[] = "usb_tr_ck_connect";
inline constexpr const char kOpenInfo[] = "usb_tr_open_info";
inline constexpr const char kViewTime[] = "usb_tr_view_time";
inline constexpr const char kLogSave[] = "usb_tr_log_save";
inline constexpr const char kLogDir[] = "usb_tr_log_dir";
inline constexpr const char kTabIndex[] = "usb_tr_tidx";
// The send field's byte list is stored here; kShort maps quick-command names to byte lists, and
// kTxHistory maps send-time keys to the byte lists sent.
inline constexpr const char kTxData[] = "usb_tr_tx_data";
inline constexpr const char kShort[] = "usb_tr_short";
inline constexpr const char kTxHistory[] = "usb_tr_tx_history";

}  // namespace trans_keys
