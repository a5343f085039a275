# SPDX-License-Identifier: MIT
# The one release number of the product, read by the main build and by the
# Windows native layer's own build; the app reads it through the generated
# kestrova_version.h, the Windows program through its version block.
set(KESTROVA_VERSION 0.1.9)
set(KESTROVA_BUILD_NUMBER 13)
