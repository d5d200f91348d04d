# The libraries and what each may use directly; a library may also use what
# the ones it names use. "Qt" and "hidapi" stand for those outside APIs.
# Read by the layering test (tests/layering) and kept next to the build so a
# new folder is added in one place.
#
# QV_LAYER_FOLDER_<lib>: the source folder of the library (relative to the
# repository root); QV_LAYER_USES_<lib>: its allowed direct uses.
set(QV_LAYERS protocol platform platform_qt device sim core widgets shell pages update config_block
              tessaro_core tessaro app)

set(QV_LAYER_FOLDER_protocol protocol)
set(QV_LAYER_USES_protocol "")
set(QV_LAYER_FOLDER_platform platform)
set(QV_LAYER_USES_platform "")
set(QV_LAYER_FOLDER_platform_qt platform/qt)
set(QV_LAYER_USES_platform_qt platform Qt)
set(QV_LAYER_FOLDER_device device)
set(QV_LAYER_USES_device protocol platform hidapi)
# The emulator answers the wire format and is itself an implementation of
# the hidapi API, so it includes hidapi's header.
set(QV_LAYER_FOLDER_sim sim)
set(QV_LAYER_USES_sim protocol hidapi)
set(QV_LAYER_FOLDER_core core)
set(QV_LAYER_USES_core platform platform_qt Qt)
set(QV_LAYER_FOLDER_widgets widgets)
set(QV_LAYER_USES_widgets Qt)
set(QV_LAYER_FOLDER_shell shell)
set(QV_LAYER_USES_shell core widgets)
set(QV_LAYER_FOLDER_pages pages)
set(QV_LAYER_USES_pages device core widgets shell config_block)
set(QV_LAYER_FOLDER_update update)
set(QV_LAYER_USES_update device core widgets shell config_block)
set(QV_LAYER_FOLDER_config_block config_block)
set(QV_LAYER_USES_config_block platform)
set(QV_LAYER_FOLDER_tessaro_core tessaro/core)
set(QV_LAYER_USES_tessaro_core protocol platform config_block hidapi)
set(QV_LAYER_FOLDER_tessaro tessaro)
set(QV_LAYER_USES_tessaro tessaro_core Qt)
set(QV_LAYER_FOLDER_app app)
set(QV_LAYER_USES_app protocol platform platform_qt device core widgets shell pages update config_block)
