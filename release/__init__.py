# SPDX-FileCopyrightText: 2026 the Veko developers
# SPDX-License-Identifier: MIT
"""veko's release tooling: what a release holds (model), how it is made,
signed, published and made again, and the build steps' helpers. Run it as
`python3 -m release COMMAND` from the source tree, or as
`python3 -I PATH/TO/release COMMAND` from anywhere."""
