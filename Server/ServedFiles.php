<?php
// Shared by router.php and download.php: finding a requested name inside the
// served folder, and sending a file in blocks without holding it in memory.

declare(strict_types=1);

// Replies are bzip2 data: a warning printed into one would corrupt it. Warnings go
// to the server's log instead.
ini_set('display_errors', '0');
ini_set('log_errors', '1');

// The served folder: the document root (php -S -t DIR, or nginx's root passed as
// DOCUMENT_ROOT to php-fpm).
function served_root(): string
{
    $root = realpath($_SERVER['DOCUMENT_ROOT'] ?? '');
    return $root === false ? '' : $root;
}

// The full path of a file that `name` ("/" separated, relative to the served
// folder) names inside the served folder, or null when the name is empty, holds a
// NUL byte, is absolute, has a ".." folder name, leads out of the folder through a
// symbolic link, or names no regular file.
function served_file(string $root, string $name): ?string
{
    if ($root === '' || $name === '' || str_contains($name, "\0") || $name[0] === '/') {
        return null;
    }
    foreach (explode('/', $name) as $part) {
        if ($part === '..') {
            return null;
        }
    }
    $path = realpath($root . '/' . $name);
    if ($path === false || !str_starts_with($path, $root . '/') || !is_file($path)) {
        return null;
    }
    return $path;
}

// Writes the open file `$handle` to the client in 64 KiB blocks: from byte
// `$offset`, `$length` bytes (null: to the end). Returns false when the file could
// not be read that far.
function send_blocks($handle, int $offset = 0, ?int $length = null): bool
{
    if ($offset > 0 && fseek($handle, $offset) !== 0) {
        return false;
    }
    while ($length === null || $length > 0) {
        if (feof($handle)) {
            return $length === null;
        }
        $block = fread($handle, $length === null ? 65536 : min(65536, $length));
        if ($block === false) {
            return false;
        }
        if ($length !== null) {
            $length -= strlen($block);
        }
        echo $block;
        flush();
    }
    return true;
}

// The byte range a Range header asks of a file of `$size` bytes: null to send the
// whole file (no header, one that is not a single "bytes" range, several ranges),
// [first, last] (inclusive, last clamped to the end) for one satisfiable range,
// false when the one range starts past the end of the file.
function requested_range(?string $header, int $size): array|false|null
{
    if ($header === null || !preg_match('/^\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*$/i', $header, $parts)) {
        return null;
    }
    [, $from, $to] = $parts;
    if ($from === '' && $to === '') {
        return null;
    }
    if ($from === '') {
        // The last `$to` bytes.
        $suffix = (int) $to;
        if ($suffix === 0 || $size === 0) {
            return false;
        }
        return [max(0, $size - $suffix), $size - 1];
    }
    $first = (int) $from;
    $last = $to === '' ? $size - 1 : (int) $to;
    if ($to !== '' && $last < $first) {
        return null;  // not a valid range: ignored
    }
    if ($first >= $size) {
        return false;
    }
    return [$first, min($last, $size - 1)];
}

// Ends output buffering, so that blocks go to the client as they are read.
function unbuffered_output(): void
{
    while (ob_get_level() > 0) {
        ob_end_flush();
    }
    set_time_limit(0);
}
