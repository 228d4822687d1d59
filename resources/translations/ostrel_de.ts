<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>APIClientError</name>
    <message>
        <source>The Ostrel server returned status %1.</source>
        <extracomment>%1 is the HTTP status code, e.g. 503.</extracomment>
        <translation>Der Ostrel-Server hat den Status %1 gemeldet.</translation>
    </message>
    <message>
        <source>The Ostrel server address is invalid.</source>
        <translation>Die Adresse des Ostrel-Servers ist ungültig.</translation>
    </message>
    <message>
        <source>The Ostrel server returned an unreadable response.</source>
        <translation>Der Ostrel-Server hat eine unlesbare Antwort geliefert.</translation>
    </message>
    <message>
        <source>The server said: %1</source>
        <extracomment>%1 is the server&apos;s own one-line reason, in its words.</extracomment>
        <translation>Der Server meldet: %1</translation>
    </message>
    <message>
        <source>This address does not look like an Ostrel server.</source>
        <translation>Diese Adresse sieht nicht nach einem Ostrel-Server aus.</translation>
    </message>
    <message>
        <source>The Ostrel server did not accept the access token.</source>
        <translation>Der Ostrel-Server hat das Zugriffstoken nicht angenommen.</translation>
    </message>
    <message>
        <source>The Ostrel server asks for an access token, and none is set.</source>
        <translation>Der Ostrel-Server verlangt ein Zugriffstoken, und es ist keines eingetragen.</translation>
    </message>
</context>
<context>
    <name>AppSection</name>
    <message>
        <source>Files</source>
        <extracomment>A section: the user&apos;s files.</extracomment>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Shared</source>
        <extracomment>A section: the files shared with or by the user.</extracomment>
        <translation>Geteilt</translation>
    </message>
    <message>
        <source>Recent</source>
        <extracomment>A section: the files changed lately.</extracomment>
        <translation>Zuletzt</translation>
    </message>
    <message>
        <source>Storage</source>
        <extracomment>A section: the storage buckets.</extracomment>
        <translation>Speicher</translation>
    </message>
</context>
<context>
    <name>AppViewModel</name>
    <message>
        <source>Data from %1</source>
        <extracomment>%1 is when the server made the data shown, e.g. 10:05.</extracomment>
        <translation>Daten von %1</translation>
    </message>
</context>
<context>
    <name>ConnectionStatusButton</name>
    <message>
        <source>Connecting…</source>
        <translation>Verbinde…</translation>
    </message>
    <message>
        <source>Offline (demo)</source>
        <translation>Offline (Demo)</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Updated at %1</source>
        <translation>Aktualisiert um %1</translation>
    </message>
    <message>
        <source>Connection: %1</source>
        <translation>Verbindung: %1</translation>
    </message>
    <message>
        <source>Data from %1</source>
        <extracomment>The toolbar status when the server&apos;s data is older than the fetch; %1 e.g. 10:05.</extracomment>
        <translation>Daten von %1</translation>
    </message>
    <message>
        <source>Updated %1</source>
        <extracomment>The toolbar status; %1 is when the data was fetched, e.g. 10:13.</extracomment>
        <translation>Aktualisiert %1</translation>
    </message>
    <message>
        <source>Checking for updates…</source>
        <translation>Suche nach Aktualisierungen…</translation>
    </message>
</context>
<context>
    <name>DashboardView</name>
    <message>
        <source>Dashboard</source>
        <translation>Übersicht</translation>
    </message>
</context>
<context>
    <name>FeedRow</name>
    <message>
        <source>unread</source>
        <extracomment>Read out after a feed row&apos;s texts when its item is marked unread.</extracomment>
        <translation>ungelesen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Sample</source>
        <extracomment>The badge on a row of the built-in sample data, and the first word read for it.</extracomment>
        <translation>Beispiel</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>New Window</source>
        <translation>Neues Fenster</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Werkzeugleiste</translation>
    </message>
    <message>
        <source>%1 — %2</source>
        <comment>window title: screen, then the app&apos;s name</comment>
        <translation>%1 — %2</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>Über %1</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>Über Qt</translation>
    </message>
    <message>
        <source>&lt;h3&gt;%1&lt;/h3&gt;&lt;p&gt;Version %2&lt;/p&gt;&lt;p&gt;A desktop client for a personal cloud-storage service.&lt;/p&gt;&lt;p&gt;Licensed under the Apache License, Version 2.0.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%3&quot;&gt;%3&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;h3&gt;%1&lt;/h3&gt;&lt;p&gt;Version %2&lt;/p&gt;&lt;p&gt;Ein Desktop-Programm für einen persönlichen Cloud-Speicher.&lt;/p&gt;&lt;p&gt;Lizenziert unter der Apache License, Version 2.0.&lt;/p&gt;&lt;p&gt;&lt;a href=&quot;%3&quot;&gt;%3&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>More Toolbar Items</source>
        <translation>Weitere Werkzeugleisten-Elemente</translation>
    </message>
</context>
<context>
    <name>MetricGrid</name>
    <message>
        <source>Metrics</source>
        <translation>Kennzahlen</translation>
    </message>
</context>
<context>
    <name>OfflineBanner</name>
    <message>
        <source>Offline — showing sample data. Start the backend to sync.</source>
        <translation>Offline – Beispieldaten werden angezeigt. Starten Sie das Backend zum Synchronisieren.</translation>
    </message>
</context>
<context>
    <name>QHttp</name>
    <message>
        <source>Connection closed</source>
        <translation>Verbindung beendet</translation>
    </message>
</context>
<context>
    <name>QNetworkReply</name>
    <message>
        <source>Operation canceled</source>
        <translation>Vorgang abgebrochen</translation>
    </message>
</context>
<context>
    <name>RefreshAction</name>
    <message>
        <source>Reloading…</source>
        <translation>Wird neu geladen…</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
</context>
<context>
    <name>RootView</name>
    <message>
        <source>Sidebar</source>
        <translation>Seitenleiste</translation>
    </message>
    <message>
        <source>Dashboard</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>SectionView</name>
    <message>
        <source>No Buckets yet</source>
        <extracomment>An empty Storage section. English: &quot;No &quot; + the item noun + &quot;s yet&quot;.</extracomment>
        <translation>Noch keine Buckets</translation>
    </message>
    <message>
        <source>No Files yet</source>
        <extracomment>An empty Files, Shared or Recent section. English: &quot;No &quot; + the item noun + &quot;s yet&quot;.</extracomment>
        <translation>Noch keine Dateien</translation>
    </message>
    <message>
        <source>New buckets will appear here.</source>
        <extracomment>Below &quot;No Buckets yet&quot;. English: &quot;New &quot; + the noun in lower case + &quot;s will appear here.&quot;</extracomment>
        <translation>Neue Buckets erscheinen hier.</translation>
    </message>
    <message>
        <source>New files will appear here.</source>
        <extracomment>Below &quot;No Files yet&quot;. English: &quot;New &quot; + the noun in lower case + &quot;s will appear here.&quot;</extracomment>
        <translation>Neue Dateien erscheinen hier.</translation>
    </message>
    <message>
        <source>No results for “%1”</source>
        <translation>Keine Treffer für „%1“</translation>
    </message>
    <message>
        <source>1 match</source>
        <translation>1 Treffer</translation>
    </message>
    <message numerus="yes">
        <source>%n matches</source>
        <translation>
            <numerusform>%n Treffer</numerusform>
            <numerusform>%n Treffer</numerusform>
        </translation>
    </message>
    <message>
        <source>Find in %1</source>
        <translation>In %1 suchen</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Close find</source>
        <translation>Suche schließen</translation>
    </message>
    <message numerus="yes">
        <source>%1 of %Ln buckets are listed.</source>
        <extracomment>Under the Storage title when the backend sent only some buckets. %1: how many are listed, %Ln: how many there are.</extracomment>
        <translation>
            <numerusform>%1 von %Ln Bucket wird aufgeführt.</numerusform>
            <numerusform>%1 von %Ln Buckets werden aufgeführt.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The newest %1 of %Ln files are listed.</source>
        <extracomment>Under a section&apos;s title when the backend sent only its newest files. %1: how many are listed, %Ln: how many there are.</extracomment>
        <translation>
            <numerusform>%1 von %Ln Datei wird aufgeführt.</numerusform>
            <numerusform>Die neuesten %1 von %Ln Dateien werden aufgeführt.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>%1: %2</source>
        <extracomment>What a screen reader says for a settings row: %1 is the row&apos;s label, %2 its value.</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Aktualisierungen</translation>
    </message>
    <message>
        <source>Backend</source>
        <translation>Backend</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Aktuelle Version</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Base URL</source>
        <translation>Basis-URL</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>Auf Standard zurücksetzen</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>App</source>
        <translation>App</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Latest</source>
        <translation>Neueste</translation>
    </message>
    <message>
        <source>Download v%1</source>
        <extracomment>The download button; %1 is the new version number, e.g. 1.2.0.</extracomment>
        <translation>v%1 herunterladen</translation>
    </message>
    <message>
        <source>You&apos;re up to date.</source>
        <translation>Sie sind auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>Offline (demo)</source>
        <translation>Offline (Demo)</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Could not check for updates.</source>
        <translation>Es konnte nicht nach Updates gesucht werden.</translation>
    </message>
    <message>
        <source>This address could not be saved. It is used until Ostrel quits.</source>
        <translation>Diese Adresse konnte nicht gespeichert werden. Sie gilt, bis Ostrel beendet wird.</translation>
    </message>
    <message>
        <source>This is the snapshot’s own address; its server’s base %1 is used.</source>
        <extracomment>Under the address field when a snapshot&apos;s full address was pasted; %1 is the base used.</extracomment>
        <translation>Dies ist die Adresse des Snapshots selbst; die Basis seines Servers, %1, wird verwendet.</translation>
    </message>
    <message>
        <source>Used for this run only (--base-url); not saved.</source>
        <translation>Nur für diesen Start verwendet (--base-url); nicht gespeichert.</translation>
    </message>
    <message>
        <source>Use %1</source>
        <extracomment>What a screen reader says for the fix button; %1 is the address it puts in the field.</extracomment>
        <translation>%1 verwenden</translation>
    </message>
    <message>
        <source>Access token</source>
        <translation>Zugriffstoken</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Show the access token</source>
        <translation>Zugriffstoken anzeigen</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Verbergen</translation>
    </message>
    <message>
        <source>The access token cannot be saved: no keyring is running.</source>
        <translation>Das Zugriffstoken kann nicht gespeichert werden: Es läuft kein Schlüsselbund.</translation>
    </message>
    <message>
        <source>Did you mean %1? Server addresses start with http:// or https://.</source>
        <extracomment>Under the address field; %1 is the typed address with http:// in front.</extracomment>
        <translation>Meinten Sie %1? Serveradressen beginnen mit http:// oder https://.</translation>
    </message>
    <message>
        <source>Use This Address</source>
        <translation>Diese Adresse verwenden</translation>
    </message>
</context>
<context>
    <name>ShortcutsDialog</name>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Command</source>
        <translation>Befehl</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Tasten</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>menu, then command</comment>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>TransportError</name>
    <message>
        <source>The request timed out.</source>
        <translation>Zeitüberschreitung bei der Anfrage.</translation>
    </message>
    <message>
        <source>The server took too long to send its whole answer.</source>
        <translation>Der Server hat zu lange gebraucht, um seine ganze Antwort zu senden.</translation>
    </message>
    <message>
        <source>The server&apos;s answer is larger than %1.</source>
        <translation>Die Antwort des Servers ist größer als %1.</translation>
    </message>
    <message>
        <source>The server&apos;s answer could not be decompressed.</source>
        <translation>Die Antwort des Servers konnte nicht entpackt werden.</translation>
    </message>
    <message>
        <source>%1 did not answer within %2 seconds.</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8084; %2 a number of seconds.</extracomment>
        <translation>%1 hat nicht innerhalb von %2 Sekunden geantwortet.</translation>
    </message>
    <message>
        <source>The request to %1 failed (%2).</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8084; %2 Qt&apos;s own reason.</extracomment>
        <translation>Die Anfrage an %1 ist fehlgeschlagen (%2).</translation>
    </message>
    <message>
        <source>Server addresses start with http:// or https:// (%1).</source>
        <extracomment>%1 is Qt&apos;s own reason, e.g. Protocol &quot;localhost&quot; is unknown.</extracomment>
        <translation>Serveradressen beginnen mit http:// oder https:// (%1).</translation>
    </message>
    <message>
        <source>Could not connect to %1 (%2).</source>
        <extracomment>%1 is the server&apos;s host and port, e.g. 127.0.0.1:8084; %2 Qt&apos;s own reason.</extracomment>
        <translation>Keine Verbindung zu %1 möglich (%2).</translation>
    </message>
    <message>
        <source>The host name %1 could not be found.</source>
        <extracomment>%1 is the host name as typed in the address, e.g. nas.local.</extracomment>
        <translation>Der Hostname %1 wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>The server at %1 does not speak https (the secure connection failed: %2).</source>
        <extracomment>%1 is the server&apos;s host and port; %2 Qt&apos;s own reason.</extracomment>
        <translation>Der Server unter %1 spricht kein https (die sichere Verbindung ist fehlgeschlagen: %2).</translation>
    </message>
    <message>
        <source>The secure connection to %1 failed (%2).</source>
        <extracomment>%1 is the server&apos;s host and port; %2 Qt&apos;s own reason, which names the certificate&apos;s fault.</extracomment>
        <translation>Die sichere Verbindung zu %1 ist fehlgeschlagen (%2).</translation>
    </message>
</context>
<context>
    <name>UpdateBanner</name>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Update available — v%1</source>
        <extracomment>%1 is the new version number, e.g. 1.2.0.</extracomment>
        <translation>Aktualisierung verfügbar — v%1</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Shows the state of your Ostrel storage.</source>
        <translation>Zeigt den Zustand Ihres Ostrel-Speichers.</translation>
    </message>
    <message>
        <source>Use the Ostrel server at &lt;url&gt; for this run; the saved address is left as it is.</source>
        <translation>Für diesen Start den Ostrel-Server unter &lt;url&gt; verwenden; die gespeicherte Adresse bleibt unverändert.</translation>
    </message>
</context>
</TS>
