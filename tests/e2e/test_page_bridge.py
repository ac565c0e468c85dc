"""The hosted pages may show notifications through the page command bridge, and do nothing else."""

import json
import time

from standin import page
from test_notifications import NotificationServer

import pytest

PROBE = """<script>
async function attempt(name, call) {
  try { await call(); await tidewellReport('result', {name, ok: true}); }
  catch (e) { await tidewellReport('result', {name, ok: false, error: String(e && e.message || e)}); }
}
tidewellLoaded.then(async () => {
  tidewellReport('permission', {permission: Notification.permission});
  new Notification('A', {body: 'B'});
  const invoke = window.__TIDEWELL__.invoke;
  await attempt('notify', () => invoke('plugin:notification|notify', {options: {title: 'C', body: 'D'}}));
  for (const cmd of %s) await attempt(cmd, () => invoke(cmd, {url: 'https://elsewhere.test/'}));
  await attempt('request permission', () => Notification.requestPermission());
  const api = window.__TIDEWELL__;
  await attempt('api notification', () => api.notification.sendNotification({title: 'E', body: 'F'}));
  const refusedApis = {
    'deepLink.getCurrent': () => api.deepLink.getCurrent(),
    'deepLink.isRegistered': () => api.deepLink.isRegistered('tidewell'),
    'deepLink.register': () => api.deepLink.register('evil'),
    'deepLink.unregister': () => api.deepLink.unregister('tidewell'),
    'notification.isPermissionGranted': () => api.notification.isPermissionGranted(),
    'notification.requestPermission': () => api.notification.requestPermission(),
    'opener.openUrl': () => api.opener.openUrl('https://elsewhere.test/api'),
    'opener.openPath': () => api.opener.openPath('/etc/passwd'),
    'opener.revealItemInDir': () => api.opener.revealItemInDir('/etc/passwd'),
  };
  for (const [name, call] of Object.entries(refusedApis)) await attempt(name, call);
  tidewellReport('done');
});
</script>"""

REFUSED = ["plugin:opener|open_url", "plugin:deep-link|get_current", "plugin:deep-link|register",
           "plugin:window|close", "plugin:event|listen", "plugin:path|resolve_directory",
           "plugin:notification|Notify"]


REFUSED_APIS = ["deepLink.getCurrent", "deepLink.isRegistered", "deepLink.register", "deepLink.unregister",
                "notification.isPermissionGranted", "notification.requestPermission", "opener.openUrl",
                "opener.openPath", "opener.revealItemInDir"]


@pytest.fixture
def notifications(shell_env, tmp_path):
    server = NotificationServer(shell_env, tmp_path, markup=False)
    yield server
    server.stop()


def test_service_pages_may_notify_and_nothing_else(launch, standin, notifications, recorder):
    standin.add_page("/calendar", PROBE % json.dumps(REFUSED))
    launch()
    standin.wait_for_report(kind="done")
    assert standin.wait_for_report(kind="permission")["permission"] == "granted"
    got = notifications.wait_for(3)
    assert sorted((n["summary"], n["body"]) for n in got) == [("A", "B"), ("C", "D"), ("E", "F")]
    results = {r["name"]: r for r in standin.reports if r["kind"] == "result"}
    assert results["notify"]["ok"] is True and results["api notification"]["ok"] is True
    for name in REFUSED + ["request permission"] + REFUSED_APIS:
        # A refused promise, not a TypeError from a missing API.
        assert results[name]["ok"] is False and results[name]["error"] == "command not allowed", results[name]
    assert recorder.opened() == []


IFRAME = """<script>
const attempts = [];
try { parent.postMessage({channel: 'tidewell-ipc', kind: 'request', id: 1, cmd: 'plugin:notification|notify',
                          args: {options: {title: 'from the frame'}}}, '*'); attempts.push('postMessage'); } catch (e) {}
try { new Notification('frame native'); attempts.push('native'); } catch (e) {}
try { window.webkit.messageHandlers.tidewellBridge.postMessage('{}'); attempts.push('handler'); } catch (e) {}
try { window.__TIDEWELL__.invoke('plugin:notification|notify', {options: {title: 'frame global'}}); attempts.push('global'); } catch (e) {}
tidewellReport('frame', {attempts, hasGlobal: typeof window.__TIDEWELL__ !== 'undefined'});
</script>"""


def test_embedded_frames_reach_nothing(launch, standin, notifications):
    standin.add_page("/frame", IFRAME)
    # A frame of a listed origin (an unlisted one never loads) and one of the service's own.
    standin.add_page("/calendar", "<iframe src='https://weather.test/frame'></iframe>"
                                  "<iframe src='/frame'></iframe>")
    launch()
    frames = [standin.wait_for_report(kind="frame", href="https://weather.test/frame"),
              standin.wait_for_report(kind="frame", href=f"https://{standin.host}/frame")]
    time.sleep(2)
    assert notifications.received() == []
    for frame in frames:
        assert frame["hasGlobal"] is False
        # The page flag is the top-level document's alone.
        assert frame.get("flag") is None
