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

// Writes the open file `$handle` to the client in 64 KiB blocks. Returns false
// when the file could not be read to its end.
function send_blocks($handle): bool
{
    while (!feof($handle)) {
        $block = fread($handle, 65536);
        if ($block === false) {
            return false;
        }
        echo $block;
        flush();
    }
    return true;
}

// Ends output buffering, so that blocks go to the client as they are read.
function unbuffered_output(): void
{
    while (ob_get_level() > 0) {
        ob_end_flush();
    }
    set_time_limit(0);
}
