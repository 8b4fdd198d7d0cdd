#!/bin/sh
# own_network.sh COMMAND [ARGS...]: runs COMMAND in a network namespace of its own with only
# loopback up, so the hosts it starts bind the fixed port without meeting another test's.
# Programs linked with own_network.cpp keep this namespace (they are told it is theirs already).
exec unshare -n sh -c 'ip link set lo up && QUENLARK_TEST_OWN_NETWORK=inherited exec "$@"' own_network "$@"
