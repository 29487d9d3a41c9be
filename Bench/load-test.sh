#!/usr/bin/env bash
# Bounded load test of the reference update server (Server/) on 127.0.0.1, serving a
# published sample game:
#   - levels: concurrent batch POSTs to download.php and large GETs, every reply
#     checked byte for byte, with throughput, latencies and the workers' peak memory;
#   - slow players: SLOW clients read a large batch reply very slowly while one more
#     client asks for a small batch: its time to first byte;
#   - a crowd (CROWD=1, or CROWD=only for that case alone; nginx only): 64 slow players from 16 addresses and 384
#     connections from 96 more that never read their replies, and one more client's
#     small batch: its time to first byte.
# The figures come from Bench/load_test.py; results are in Bench/README.md.
#
#   [SERVER="nginx php"] Bench/load-test.sh [LEVEL...]     default levels: 1 4 16
#
# SERVER names the servers to run, one after the other, on the same published game:
#   nginx  nginx + php-fpm configured as Server/README.md tells a studio (default): the
#          README's plain-HTTP server block and its php-fpm pool settings, taken from
#          the README itself, with only the listening port, the served folder, the
#          script's path and php-fpm's socket put in. The slow players run twice: with
#          that pool and with Debian's default pool (pm.max_children = 5).
#   php    PHP's built-in server with WORKERS workers (default 8).
# Every server runs as the current user (nginx and php-fpm as private instances with
# their configuration, socket, logs and temporary files in the bench's folder); no
# system service is used or touched. Needs a built publish (build/bench-release, build/dev or build/test),
# php-cli with bz2, python3, curl; nginx and php8.2-fpm for SERVER=nginx (installed
# by scripts/setup.sh; the script names the apt-get line when missing).
#
# Data goes to $BENCH_DIR (default: a new folder /tmp/tarnholt-load.*), removed at
# the end, on failure and on Ctrl-C too, unless KEEP=1. FILES and LARGE set the sample
# game's small and large file counts (default 2000 and 4), SLOW the slow players
# (default 5; 0 skips that case); CROWD=1 adds the crowd to SERVER=nginx, CROWD=only
# runs the crowd alone.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
read -r -a servers <<<"${SERVER:-nginx}"
workers=${WORKERS:-8}
slow=${SLOW:-5}
levels=("$@")
((${#levels[@]})) || levels=(1 4 16)
php_fpm=${PHP_FPM:-php-fpm8.2}
PATH=$PATH:/usr/sbin  # where Debian puts nginx and php-fpm

for server in "${servers[@]}"; do
  [[ $server == nginx || $server == php ]] || { echo "$0: SERVER takes nginx and php, not '$server'" >&2; exit 2; }
done
publish=
for candidate in build/bench-release/Tools/publish build/dev/Tools/publish build/test/Tools/publish; do
  [[ -x $candidate ]] && { publish=$candidate; break; }
done
[[ -n $publish ]] || { echo "$0: build publish first (README: Building by hand)" >&2; exit 1; }
for tool in php python3 curl; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is needed: run 'bash scripts/setup.sh'" >&2; exit 1; }
done
if [[ " ${servers[*]} " == *" nginx "* ]]; then
  # nginx and php-fpm are services: installing them may start system instances, so
  # the bench leaves that step to whoever runs it.
  for tool in nginx "$php_fpm"; do
    command -v "$tool" >/dev/null || {
      echo "$0: $tool is needed for SERVER=nginx: apt-get install nginx php8.2-fpm php8.2-bz2" >&2
      exit 1
    }
  done
  "$php_fpm" -m | grep -x bz2 >/dev/null || { echo "$0: php-fpm lacks bz2: apt-get install php8.2-bz2" >&2; exit 1; }
fi

if [[ -n ${BENCH_DIR:-} ]]; then
  dir=$BENCH_DIR
  rm -rf "$dir"
  mkdir -p "$dir"
else
  dir=$(mktemp -d /tmp/tarnholt-load.XXXXXX)
fi

# Servers this script started, each the leader of a process group of its own (setsid),
# stopped by their group ids: their workers go with them, even when a master died
# before and left its workers behind.
started=()
group_runs() { # PGID: whether a process of that group still runs (zombies do not)
  local stat rest state pgrp
  for stat in /proc/[0-9]*/stat; do
    read -r rest 2>/dev/null <"$stat" || continue
    rest=${rest##*) }
    read -r state _ pgrp _ <<<"$rest"
    [[ $pgrp == "$1" && $state != Z ]] && return 0
  done
  return 1
}
stop() { # PGID: TERM to the group, KILL to what is left of it after 5 s
  local pid=$1
  kill -TERM -- "-$pid" 2>/dev/null || true
  for _ in $(seq 50); do
    group_runs "$pid" || break
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
stop_all() {
  local pid
  for pid in "${started[@]}"; do stop "$pid"; done
  started=()
}
cleanup() {
  stop_all
  if [[ ${KEEP:-0} == 1 ]]; then echo "kept $dir"; else rm -rf "$dir"; fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Waits until `curl ARGS` succeeds, for at most 10 s; shows LOG and fails otherwise.
await() { # LOG CURL_ARGS...
  local log=$1
  shift
  for _ in $(seq 100); do
    curl -fs -o /dev/null "$@" && return 0
    sleep 0.1
  done
  echo "$0: the server did not answer; its log:" >&2
  cat "$log" >&2
  exit 1
}

# Replaces the one occurrence of FROM in the variable named VAR by TO; fails when FROM
# is not there exactly once (the README's example changed: this script must follow).
replace_once() { # VAR FROM TO
  local text=${!1} rest
  rest=${text//"$2"/}
  if (((${#text} - ${#rest}) != ${#2})); then
    echo "$0: Server/README.md's example should hold '$2' once" >&2
    exit 1
  fi
  printf -v "$1" '%s' "${text/"$2"/"$3"}"
}

# The first fenced block of KIND (nginx, ini) in Server/README.md.
readme_block() { # KIND
  awk -v fence="\`\`\`$1" '$0 == fence { on = 1; next } on && /^```/ { exit } on' Server/README.md
}

# FILES small files (batches; default 2,000) and LARGE ones (GETs over 9 MiB; default 4).
bash scripts/make-sample-game.sh "$dir/game" "${FILES:-2000}" "${LARGE:-4}" >/dev/null
"$publish" "$dir/game" "$dir/served" >/dev/null
served_summary="$(find "$dir/served" -name '*.bz2' | wc -l) files, $(du -sm "$dir/served" | cut -f1) MB served"
status=0

run() { # ARGS for load_test.py; the whole run is bounded
  timeout --foreground 900 python3 Bench/load_test.py "$@" || status=1
}

run_php() {
  local port=$((20000 + RANDOM % 20000))
  PHP_CLI_SERVER_WORKERS=$workers setsid php -S "127.0.0.1:$port" -t "$dir/served" "$root/Server/router.php" \
    >"$dir/php-s.log" 2>&1 &
  started+=($!)
  await "$dir/php-s.log" "http://127.0.0.1:$port/files.xml"
  echo
  echo "== php -S with $workers workers, $served_summary"
  run "http://127.0.0.1:$port/" "$dir/served" --pids "${started[-1]}" --levels "${levels[@]}"
  ((slow == 0)) || run "http://127.0.0.1:$port/" "$dir/served" --pids "${started[-1]}" \
    --slow-players "$slow" --label "php -S, $workers workers"
  stop_all
}

# php-fpm with one pool: POOL is "readme" (Server/README.md's settings) or "debian"
# (the pool Debian's php8.2-fpm ships: pm.max_children = 5).
start_fpm() { # POOL
  local fpm=$dir/fpm settings
  rm -rf "$fpm"
  mkdir -p "$fpm"
  if [[ $1 == readme ]]; then
    settings=$(readme_block ini | grep -v '^\s*;')
    [[ $settings == *pm.max_children* ]] || { echo "$0: no pool settings in Server/README.md" >&2; exit 1; }
  else
    settings=$'pm = dynamic\npm.max_children = 5\npm.start_servers = 2\npm.min_spare_servers = 1\npm.max_spare_servers = 3'
  fi
  local as_root=() user_lines=
  if ((EUID == 0)); then
    as_root=(--allow-to-run-as-root)
    user_lines=$'user = root\ngroup = root'
  fi
  cat >"$fpm/php-fpm.conf" <<EOF
[global]
pid = $fpm/php-fpm.pid
error_log = $fpm/error.log
daemonize = no

[tarnholt]
listen = $fpm/php-fpm.sock
$user_lines
$settings
EOF
  setsid "$php_fpm" "${as_root[@]}" --nodaemonize --fpm-config "$fpm/php-fpm.conf" >"$fpm/stdout.log" 2>&1 &
  started+=($!)
  pool_max=$(grep -o 'pm.max_children = [0-9]*' "$fpm/php-fpm.conf" | grep -o '[0-9]*$')
  for _ in $(seq 100); do
    [[ -S $fpm/php-fpm.sock ]] && return 0
    sleep 0.1
  done
  echo "$0: php-fpm did not start; its log:" >&2
  cat "$fpm/error.log" "$fpm/stdout.log" >&2
  exit 1
}

start_nginx() { # PORT
  local conf=$dir/nginx site user_line= connections files
  mkdir -p "$conf"
  cp /etc/nginx/fastcgi_params "$conf/"
  site=$(readme_block nginx)
  replace_once site "listen 8080;" "listen 127.0.0.1:$1;"
  replace_once site "root /srv/tarnholt/served;" "root $dir/served;"
  replace_once site "/opt/tarnholt/Server/download.php" "$root/Server/download.php"
  replace_once site "unix:/run/php/php8.2-fpm.sock" "unix:$dir/fpm/php-fpm.sock"
  # The README's numbers for nginx.conf's main context.
  connections=$(grep -o 'worker_connections [0-9]*;' Server/README.md | head -1 | grep -o '[0-9]*')
  files=$(grep -o 'worker_rlimit_nofile [0-9]*;' Server/README.md | head -1 | grep -o '[0-9]*')
  [[ -n $connections && -n $files ]] || { echo "$0: Server/README.md names no worker_connections" >&2; exit 1; }
  # As root nginx would hand its workers to "nobody"; they stay the current user.
  ((EUID != 0)) || user_line="user root root;"
  # Debian's nginx.conf, with every path in the bench's folder.
  cat >"$conf/nginx.conf" <<EOF
$user_line
worker_processes auto;
worker_rlimit_nofile $files;
pid $conf/nginx.pid;
error_log $conf/error.log;
events {
    worker_connections $connections;
}
http {
    sendfile on;
    tcp_nopush on;
    types_hash_max_size 2048;
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log $conf/access.log;
    gzip on;
    client_body_temp_path $conf/body;
    fastcgi_temp_path $conf/fastcgi;
    proxy_temp_path $conf/proxy;
    scgi_temp_path $conf/scgi;
    uwsgi_temp_path $conf/uwsgi;

$site
}
EOF
  setsid nginx -e "$conf/error.log" -p "$conf/" -c "$conf/nginx.conf" -g 'daemon off;' >"$conf/stdout.log" 2>&1 &
  started+=($!)
  await "$conf/error.log" "http://127.0.0.1:$1/files.xml"
}

run_nginx() {
  local port=$((20000 + RANDOM % 20000)) base
  base="http://127.0.0.1:$port/"
  start_fpm readme
  start_nginx "$port"
  # download.php answers through php-fpm (400: the request names no files).
  [[ $(curl -s -o /dev/null -w '%{http_code}' -X POST "${base}download.php") == 400 ]] || {
    echo "$0: download.php does not answer through nginx and php-fpm" >&2
    cat "$dir/nginx/error.log" "$dir/fpm/error.log" >&2
    exit 1
  }
  local nginx_pid=${started[-1]} fpm_pid=${started[-2]}
  echo
  echo "== nginx $(nginx -v 2>&1 | sed 's|.*/||') + php-fpm (Server/README.md's pool: pm.max_children = $pool_max), $served_summary"
  [[ ${CROWD:-0} == only ]] || run "$base" "$dir/served" --pids "$nginx_pid,$fpm_pid" --levels "${levels[@]}"
  if [[ ${CROWD:-0} != 0 ]]; then
    run "$base" "$dir/served" --pids "$nginx_pid,$fpm_pid" --crowd --label "nginx + php-fpm, README's setup"
  fi
  if ((slow > 0)) && [[ ${CROWD:-0} != only ]]; then
    run "$base" "$dir/served" --pids "$nginx_pid,$fpm_pid" --slow-players "$slow" \
      --label "nginx + php-fpm, README's pool ($pool_max)"
    stop "$fpm_pid"
    started=("$nginx_pid")
    start_fpm debian
    run "$base" "$dir/served" --pids "$nginx_pid,${started[-1]}" --slow-players "$slow" \
      --label "nginx + php-fpm, Debian's pool ($pool_max)"
  fi
  stop_all
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for server in "${servers[@]}"; do
  "run_$server"
done
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
