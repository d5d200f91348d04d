// The device-set page's settings keys, one name each.
#pragma once

namespace dskeys {

// Each value key pairs with the field of the same name in the run's values; whether the target
// device is narrowed to the VID and PID below decides what findOpenSilent passes to the device
// list.
constexpr const char *kObjEn = "usb_ds_en";
constexpr const char *kVid = "usb_ds_vid";
constexpr const char *kPid = "usb_ds_pid";
// Each "_en" key holds the check box that decides whether the value key after it is written to the
// device during a test.
constexpr const char *kSetVidEn = "usb_ds_set_vid_en";
constexpr const char *kSetVid = "usb_ds_set_vid";
constexpr const char *kSetPidEn = "usb_ds_set_pid_en";
constexpr const char *kSetPid = "usb_ds_set_pid";
constexpr const char *kSetProductEn = "usb_ds_set_product_en";
constexpr const char *kSetProduct = "usb_ds_set_product";
constexpr const char *kSetManuEn = "usb_ds_set_manu_en";
constexpr const char *kSetManu = "usb_ds_set_manu";
constexpr const char *kRfEn = "usb_ds_rf_en";
// Holds a choice that the controller turns into MHz through config_block::carrierFrequency.
constexpr const char *kRfFreq = "usb_ds_rf_freq";
constexpr const char *kRfPower = "usb_ds_rf_power";
constexpr const char *kAutoEn = "usb_ds_auto_en";
constexpr const char *kExpDef = "usb_ds_exp_def";
constexpr const char *kExpTitle = "usb_ds_exp_title";

}  // namespace dskeys
