# Sourced by run_wayland_e2e.sh: a private, headless Wayland desktop in the folder $scratch, with
# the screenshot portal on a private session bus. Nothing of the machine's own session is used.
#
# start_wayland_session WIDTHxHEIGHT: starts
#   - sway (wlroots, headless backend, pixman renderer) with one output of that size and a grey
#     background; sway will not run as root, so as root it runs as the system user $WL_USER;
#   - wtype holding a virtual keyboard for the whole session (without one the seat has no
#     keyboard, every wtype call adds one and the first keys of each call get lost);
#   - dbus-daemon: a session bus whose only activatable service is the permission store;
#   - pipewire with a minimal configuration (xdg-desktop-portal-wlr will not start without it);
#   - xdg-desktop-portal-wlr (the Screenshot backend) and xdg-desktop-portal-gtk, there only for
#     the Access backend: xdg-desktop-portal 1.16 exports Screenshot only when some backend
#     offers Access, and the wlr one does not;
#   - xdg-desktop-portal itself, limited to those two backends.
# It exports WAYLAND_DISPLAY (an absolute path), SWAYSOCK, DBUS_SESSION_BUS_ADDRESS and a private
# XDG_RUNTIME_DIR and XDG_CONFIG_HOME, and returns 1, having said why, when a piece does not come
# up. stop_wayland_session ends every process the session started, and only those.
#
# xdg-desktop-portal-wlr writes every screenshot to /tmp/out.png: sessions must not take
# screenshots at the same time.

WL_USER=${WL_USER:-quiltmarktest}
_wl_pids=()

_wl_wait() {  # _wl_wait SECONDS COMMAND...: true once COMMAND succeeds
    local tries=$(($1 * 20))
    shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}

_wl_start() {  # _wl_start NAME COMMAND...: runs COMMAND in the background, output in log/NAME.log
    local name=$1
    shift
    "$@" >"$scratch/log/$name.log" 2>&1 &
    _wl_pids+=("$!")
}

_wl_bus_has() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner "$1" |
        grep -q true
}

_wl_fail() {
    echo "wayland session: $1" >&2
    [ -n "${2:-}" ] && [ -s "$scratch/log/$2.log" ] && sed "s/^/$2: /" "$scratch/log/$2.log" | tail -n 20 >&2
    return 1
}

# The tools the session needs; prints the missing ones.
wayland_tools_missing() {
    local tool missing=""
    for tool in sway swaybg wtype wl-paste grim pipewire dbus-daemon gdbus /usr/libexec/xdg-desktop-portal \
        /usr/libexec/xdg-desktop-portal-wlr /usr/libexec/xdg-desktop-portal-gtk; do
        command -v "$tool" >/dev/null || missing="$missing $tool"
    done
    compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null || missing="$missing qt6-wayland"
    echo "$missing"
}

start_wayland_session() {
    local size=$1
    mkdir -p "$scratch/log" "$scratch/data" "$scratch/services" "$scratch/portals" "$scratch/config"
    mkdir -m 0700 "$scratch/runtime" "$scratch/sway-runtime"
    chmod 755 "$scratch"

    # sway, as an unprivileged user when we are root
    local -a as_user=()
    if [ "$(id -u)" = 0 ]; then
        id -u "$WL_USER" >/dev/null 2>&1 ||
            useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$WL_USER" ||
            _wl_fail "cannot make the user $WL_USER for sway" || return 1
        chown "$WL_USER:" "$scratch/sway-runtime"
        as_user=(setpriv --reuid="$WL_USER" --regid="$WL_USER" --clear-groups)
    fi
    cat >"$scratch/sway.conf" <<CONF
output HEADLESS-1 mode $size position 0 0 scale 1
output * bg #808080 solid_color
default_border none
default_floating_border none
focus_follows_mouse no
xwayland disable
CONF
    chmod 644 "$scratch/sway.conf"
    _wl_start sway env -i PATH="$PATH" HOME="$scratch/sway-runtime" XDG_RUNTIME_DIR="$scratch/sway-runtime" \
        XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway WLR_BACKENDS=headless WLR_RENDERER=pixman \
        WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS=1 "${as_user[@]}" sway -c "$scratch/sway.conf"
    _wl_wait 15 test -S "$scratch/sway-runtime/wayland-1" || _wl_fail "sway did not start" sway || return 1
    _wl_wait 5 compgen -G "$scratch/sway-runtime/sway-ipc.*.sock" || _wl_fail "sway has no IPC socket" sway || return 1

    export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config"
    export WAYLAND_DISPLAY="$scratch/sway-runtime/wayland-1"
    SWAYSOCK=$(compgen -G "$scratch/sway-runtime/sway-ipc.*.sock" | head -n1)
    export SWAYSOCK XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway NO_AT_BRIDGE=1 GTK_A11Y=none
    unset DISPLAY QT_QPA_PLATFORM
    _wl_start wtype wtype -s 86400000 ''

    # the session bus
    cp /usr/share/dbus-1/services/org.freedesktop.impl.portal.PermissionStore.service "$scratch/services/"
    cat >"$scratch/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$scratch/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$scratch/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    # Activated services inherit XDG_DATA_HOME: the permission store keeps its file here.
    _wl_start dbus env XDG_DATA_HOME="$scratch/data" dbus-daemon --config-file="$scratch/bus.conf" --nofork --nopidfile
    _wl_wait 5 test -S "$scratch/runtime/bus" || _wl_fail "dbus-daemon did not start" dbus || return 1
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/runtime/bus"

    # pipewire and the portals
    cat >"$scratch/pipewire.conf" <<'CONF'
context.properties = { core.daemon = true  core.name = pipewire-0 }
context.spa-libs = { support.* = support/libspa-support }
context.modules = [
    { name = libpipewire-module-protocol-native }  { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory } { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }           { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
CONF
    _wl_start pipewire pipewire -c "$scratch/pipewire.conf"
    _wl_wait 5 test -S "$scratch/runtime/pipewire-0" || _wl_fail "pipewire did not start" pipewire || return 1
    printf '[screencast]\noutput_name=HEADLESS-1\nchooser_type=none\n' >"$scratch/xdpw.conf"
    _wl_start xdpw /usr/libexec/xdg-desktop-portal-wlr -l INFO -c "$scratch/xdpw.conf"
    _wl_wait 10 _wl_bus_has org.freedesktop.impl.portal.desktop.wlr || _wl_fail "xdg-desktop-portal-wlr did not start" xdpw || return 1
    _wl_start xdpgtk env GDK_BACKEND=wayland /usr/libexec/xdg-desktop-portal-gtk
    _wl_wait 10 _wl_bus_has org.freedesktop.impl.portal.desktop.gtk || _wl_fail "xdg-desktop-portal-gtk did not start" xdpgtk || return 1
    cp /usr/share/xdg-desktop-portal/portals/wlr.portal /usr/share/xdg-desktop-portal/portals/gtk.portal "$scratch/portals/"
    _wl_start xdp env XDG_DESKTOP_PORTAL_DIR="$scratch/portals" /usr/libexec/xdg-desktop-portal
    _wl_wait 10 _wl_bus_has org.freedesktop.portal.Desktop || _wl_fail "xdg-desktop-portal did not start" xdp || return 1
    gdbus introspect --session -d org.freedesktop.portal.Desktop -o /org/freedesktop/portal/desktop |
        grep -q 'interface org.freedesktop.portal.Screenshot' || _wl_fail "the portal offers no Screenshot" xdp || return 1
}

# The processes sway started (swaybg): they carry sway's runtime folder in their environment.
_wl_sway_children() {
    local p
    for p in /proc/[0-9]*; do
        { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$scratch/sway-runtime" && echo "${p#/proc/}"
    done
}

stop_wayland_session() {
    local pid name peers="" all
    # Bus-activated services (the permission store) are ours too: the bus knows their ids.
    if [ -S "$scratch/runtime/bus" ]; then
        for name in $(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.ListNames 2>/dev/null | grep -o "':[0-9.]*'" | tr -d "'"); do
            pid=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
                -m org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | sed -n 's/.*uint32 \([0-9]*\).*/\1/p')
            [ -n "$pid" ] && [ "$pid" != "$$" ] && peers="$peers $pid"
        done
    fi
    local children
    children=$(_wl_sway_children)
    # The portals, the bus's other peers and the keyboard first, sway (the first started) last.
    for ((i = ${#_wl_pids[@]} - 1; i >= 0; i--)); do kill "${_wl_pids[i]}" 2>/dev/null; done
    for pid in $peers; do kill "$pid" 2>/dev/null; done
    sleep 0.3
    for pid in $children; do kill "$pid" 2>/dev/null; done
    all="${_wl_pids[*]} $peers $children"
    for _ in $(seq 50); do
        local alive=0
        for pid in $all; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ $alive = 0 ] && break
        sleep 0.1
    done
    for pid in $all; do kill -9 "$pid" 2>/dev/null; done
    wait 2>/dev/null
    _wl_pids=()
}
