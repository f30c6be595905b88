// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Secret Service of the private test session, for tests and benchmarks that pause the keyring.
#include <gio/gio.h>
#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>

namespace testsupport {

// The process that owns the Secret Service name on this session bus, or 0.
inline pid_t secretServicePid() {
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return 0;
    g_autoptr(GVariant) answer =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!answer) return 0;
    guint32 pid = 0;
    g_variant_get(answer, "(u)", &pid);
    return static_cast<pid_t>(pid);
}

// What another program sees: secret-tool's answer to "secret-tool VERB ARGS…", or nothing when it
// fails or finds no item.
inline std::optional<std::string> secretTool(const std::string& verbAndArgs) {
    std::string command = "secret-tool " + verbAndArgs + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    char buffer[256];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

// The vault's key for an account, as another program reads it from the keyring.
inline std::optional<std::string> lookupSecret(const std::string& account) {
    return secretTool("lookup service com.brantel.quillmarsh.vault account " + account);
}

}  // namespace testsupport
