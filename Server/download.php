<?php
// The batch download script. The launcher POSTs one form field, `files`: a
// bzip2-compressed list of names separated by "*", folders separated by "\". The
// reply is every named file's bytes (each a .bz2 copy, one bzip2 stream) back to
// back, in the order named. At the first name that is not a file of the served
// folder the reply ends with "Missing " and that name as the launcher sent it.
//
// The request is checked before any byte of the reply goes out, so that a small
// request cannot make the server decompress or send without bound:
//   400  the field is absent, empty, not bzip2 data or cut short; a name is
//        repeated
//   413  the list decompresses to more than MAX_LIST_BYTES, holds more than
//        MAX_NAMES names, or its files add up to more than MAX_REPLY_BYTES
// A launcher's batch closes past 18 MiB of files, the last one at most 9 MiB, so
// a real reply stays below 27 MiB; the limits sit far above any real batch.

declare(strict_types=1);

require_once __DIR__ . '/ServedFiles.php';

const MAX_LIST_BYTES = 16 * 1024 * 1024;
const MAX_NAMES = 200000;
const MAX_REPLY_BYTES = 64 * 1024 * 1024;

function refuse(int $status, string $text): void
{
    http_response_code($status);
    header('Content-Type: text/plain; charset=utf-8');
    echo $text, "\n";
}

// The decompressed name list, read in 64 KiB pieces; null when the data is not
// one complete bzip2 stream, false when it grows past MAX_LIST_BYTES.
function decompress_names(string $field): string|false|null
{
    $source = fopen('data://application/octet-stream;base64,' . base64_encode($field), 'rb');
    $stream = $source === false ? false : bzopen($source, 'r');
    if ($stream === false) {
        return null;
    }
    $names = '';
    for (;;) {
        $piece = bzread($stream, 65536);
        // bzread gives false for damaged or truncated data, '' at the stream's end.
        if ($piece === false || bzerrno($stream) !== 0) {
            bzclose($stream);
            return null;
        }
        if ($piece === '') {
            break;
        }
        $names .= $piece;
        if (strlen($names) > MAX_LIST_BYTES) {
            bzclose($stream);
            return false;
        }
    }
    bzclose($stream);
    return $names;
}

// Writes the open file `$handle` in 64 KiB blocks, taking what it sends from
// `$budget`. Returns false when the file could not be read to its end or would
// pass the budget (nothing past it is sent).
function send_within_budget($handle, int &$budget): bool
{
    while (!feof($handle)) {
        $block = fread($handle, 65536);
        if ($block === false) {
            return false;
        }
        $budget -= strlen($block);
        if ($budget < 0) {
            return false;
        }
        echo $block;
        flush();
    }
    return true;
}

if (($_SERVER['REQUEST_METHOD'] ?? '') !== 'POST') {
    header('Allow: POST');
    refuse(405, 'download.php takes a POST with the form field "files"');
    return;
}
$field = $_POST['files'] ?? null;
if (!is_string($field) || $field === '') {
    refuse(400, 'The form field "files" is missing or empty');
    return;
}
$list = decompress_names($field);
if ($list === null) {
    refuse(400, 'The form field "files" is not complete bzip2 data');
    return;
}
if ($list === false) {
    refuse(413, 'The name list is longer than ' . MAX_LIST_BYTES . ' bytes');
    return;
}
if (substr_count($list, '*') >= MAX_NAMES) {
    refuse(413, 'The name list holds more than ' . MAX_NAMES . ' names');
    return;
}
$requested = explode('*', $list);
unset($list);
$seen = [];
foreach ($requested as $name) {
    if (isset($seen[$name])) {
        refuse(400, 'The name list names ' . $name . ' more than once');
        return;
    }
    $seen[$name] = true;
}
unset($seen);

// Every name up to the first missing one, with its size, before anything is sent.
$root = served_root();
$found = [];
$total = 0;
foreach ($requested as $name) {
    $path = served_file($root, str_replace('\\', '/', $name));
    $size = $path === null ? false : filesize($path);
    if ($size === false) {
        break;
    }
    $total += $size;
    if ($total > MAX_REPLY_BYTES) {
        refuse(413, 'The named files add up to more than ' . MAX_REPLY_BYTES . ' bytes');
        return;
    }
    $found[] = $path;
}

header('Content-Type: application/octet-stream');
unbuffered_output();
$budget = MAX_REPLY_BYTES;
foreach ($requested as $index => $name) {
    $handle = isset($found[$index]) ? fopen($found[$index], 'rb') : false;
    if ($handle === false) {
        // One write: the launcher shows the chunk in which the notice arrives, so
        // the notice must not reach it in two pieces.
        echo 'Missing ' . $name;
        return;
    }
    $complete = send_within_budget($handle, $budget);
    fclose($handle);
    if (!$complete) {
        // The reply cannot be mended once bytes are out (a file that could not be
        // read, or one that grew past the budget since it was measured): end it
        // short, which the launcher's stream check reports.
        return;
    }
}
