#!/usr/bin/env bash
# The demo: runs the service's main job on a local set-up (a throw-away MariaDB with the demo
# town, the central-server stand-in, and the service with a watched directory).
set -euo pipefail
cat <<'TXT'
halvoranwache demo: the service does not exist yet. When it does, this command will start a
local MariaDB with the demo town, the central-server stand-in and the service watching a demo
directory, drop an alarm file there, and show the incident and the telegrams it produced.
TXT
