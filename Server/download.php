<?php
// The batch download script. The launcher POSTs one form field, `files`: a
// bzip2-compressed list of names separated by "*", folders separated by "\". The
// reply is every named file's bytes (each a .bz2 copy, one bzip2 stream) back to
// back, in the order named. At the first name that is not a file of the served
// folder the reply ends with "Missing " and that name as the launcher sent it.
// A `files` field that is absent or not bzip2 data gets 400 with a plain text.

declare(strict_types=1);

require_once __DIR__ . '/ServedFiles.php';

function refuse(int $status, string $text): void
{
    http_response_code($status);
    header('Content-Type: text/plain; charset=utf-8');
    echo $text, "\n";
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
$names = bzdecompress($field);
if (!is_string($names)) {
    refuse(400, 'The form field "files" is not bzip2 data');
    return;
}

$root = served_root();
header('Content-Type: application/octet-stream');
unbuffered_output();
foreach (explode('*', $names) as $requested) {
    $path = served_file($root, str_replace('\\', '/', $requested));
    $handle = $path === null ? false : fopen($path, 'rb');
    if ($handle === false) {
        // One write: the launcher shows the chunk in which the notice arrives, so
        // the notice must not reach it in two pieces.
        echo 'Missing ' . $requested;
        return;
    }
    $complete = send_blocks($handle);
    fclose($handle);
    if (!$complete) {
        // The reply cannot be mended once bytes are out: end it short, which the
        // launcher's stream check reports.
        return;
    }
}
