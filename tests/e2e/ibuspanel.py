# A stand-in for the input method's panel: prints every caret place the input method is told,
# one "cursor X Y W H" line each (screen pixels), after a "ready" line once it serves.
import sys

import gi

gi.require_version('IBus', '1.0')
from gi.repository import GLib, IBus  # noqa: E402

IBus.init()
bus = IBus.Bus()
if not bus.is_connected():
    sys.exit('ibuspanel: no input method bus')


class Panel(IBus.PanelService):
    def do_set_cursor_location(self, x, y, w, h):
        print('cursor', x, y, w, h, flush=True)


panel = Panel(connection=bus.get_connection(), object_path=IBus.PATH_PANEL)
bus.request_name(IBus.SERVICE_PANEL, IBus.BusNameFlag.REPLACE_EXISTING)
print('ready', flush=True)
GLib.MainLoop().run()
